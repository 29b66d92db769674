/* A slow disk for the window tests, loaded with LD_PRELOAD: fsync and
 * fdatasync of files under KEYLOOM_TEST_SLOW_SYNC_DIR take
 * KEYLOOM_TEST_SLOW_SYNC_MS milliseconds longer. On entering the wait it
 * creates the file KEYLOOM_TEST_SLOW_SYNC_MARK, so a test knows the program
 * is inside the write. Other files (and processes that inherit the
 * variable) sync as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void slow_down(int fd) {
  const char* dir = getenv("KEYLOOM_TEST_SLOW_SYNC_DIR");
  const char* ms = getenv("KEYLOOM_TEST_SLOW_SYNC_MS");
  if (dir == NULL || *dir == '\0' || ms == NULL) return;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return;
  path[n] = '\0';
  size_t len = strlen(dir);
  if (strncmp(path, dir, len) != 0 || (path[len] != '/' && path[len] != '\0')) return;
  const char* mark = getenv("KEYLOOM_TEST_SLOW_SYNC_MARK");
  if (mark != NULL && *mark != '\0') {
    int m = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m >= 0) close(m);
  }
  long wait = atol(ms);
  struct timespec t = {wait / 1000, (wait % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  slow_down(fd);
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  slow_down(fd);
  return real(fd);
}
