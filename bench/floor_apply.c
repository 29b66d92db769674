/* floor_apply: the least a process can do for one `keyloom-cli apply`, in C
 * with nothing but system calls, as the floor that bench/cli_apply.sh
 * times the product against.
 *
 *   floor_apply unchanged CONFIG EXPECTED
 *       reads both files and compares them (the product's unchanged path:
 *       read the file, find it equal to what it would write, stop);
 *   floor_apply changed CONFIG NEW BACKUP
 *       reads CONFIG and NEW, writes CONFIG's old bytes to BACKUP and syncs
 *       it, writes NEW to a temporary file beside CONFIG, syncs it and
 *       renames it over CONFIG (the product's changed path without the
 *       template, the key rule, the backup name or the pruning).
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return NULL;
  }
  char* buf = malloc((size_t)st.st_size + 1);
  size_t done = 0;
  ssize_t n = 1;
  while (buf != NULL && done < (size_t)st.st_size &&
         (n = read(fd, buf + done, (size_t)st.st_size - done)) > 0)
    done += (size_t)n;
  close(fd);
  if (buf == NULL || n < 0) {
    free(buf);
    return NULL;
  }
  *size = done;
  return buf;
}

static int write_synced(const char* path, const char* bytes, size_t size, int flags) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  int ok = done == size && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok ? 0 : -1;
}

static int fail(const char* what) {
  fprintf(stderr, "floor_apply: %s: %s\n", what, strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  size_t old_size = 0, new_size = 0;
  if (argc == 4 && strcmp(argv[1], "unchanged") == 0) {
    char* old_bytes = read_all(argv[2], &old_size);
    char* new_bytes = read_all(argv[3], &new_size);
    if (old_bytes == NULL || new_bytes == NULL) return fail("read");
    return old_size == new_size && memcmp(old_bytes, new_bytes, old_size) == 0 ? 0 : 1;
  }
  if (argc == 5 && strcmp(argv[1], "changed") == 0) {
    char* old_bytes = read_all(argv[2], &old_size);
    char* new_bytes = read_all(argv[3], &new_size);
    if (old_bytes == NULL || new_bytes == NULL) return fail("read");
    if (write_synced(argv[4], old_bytes, old_size, O_TRUNC) != 0) return fail(argv[4]);
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.floor-%d.tmp", argv[2], (int)getpid());
    if (write_synced(tmp, new_bytes, new_size, O_EXCL) != 0) return fail(tmp);
    if (rename(tmp, argv[2]) != 0) return fail("rename");
    return 0;
  }
  fprintf(stderr,
          "usage: floor_apply unchanged CONFIG EXPECTED\n"
          "       floor_apply changed CONFIG NEW BACKUP\n");
  return 2;
}
