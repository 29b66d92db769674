// floor_write DATA TARGET [TARGET...]: reads DATA once, then for each target
// writes the bytes to an exclusively created temporary file beside it, syncs
// it fully, closes it and renames it over the target. Nothing else: no
// template, no JSON, no comparison. Timing this process against
// `keyloom-cli apply` (bench/cli_apply.sh) shows what the tool adds on top of
// what the job physically costs; the changed path writes two files (backup
// and configuration), so it is compared with two targets.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool read_all(const char* path, std::string* out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return n == 0;
}

bool write_synced(const std::string& target, const std::string& bytes) {
  const std::string::size_type slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string tmp = dir + "/." + name + ".floor-" + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor_write DATA TARGET [TARGET...]\n");
    return 2;
  }
  std::string bytes;
  if (!read_all(argv[1], &bytes)) {
    std::fprintf(stderr, "floor_write: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (!write_synced(argv[i], bytes)) {
      std::fprintf(stderr, "floor_write: %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
