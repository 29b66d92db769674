#include <dirent.h>
#include <glib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/processes/own_program.h"
#include "shell/process.h"

namespace keyloom::shell {

Status exec_self() {
  std::vector<std::string> args = own_command_line();
  if (args.empty()) args.push_back("keyloom");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  return Err(std::string("cannot start the program again: ") + std::strerror(errno));
}

namespace {

// Every child of this process from its parent field in /proc/<pid>/stat:
// one file per process on the machine.
std::vector<pid_t> children_by_scan() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return children;
}

// The children of this process. Each thread's "children" list names those it
// started, and after an exec the children of the old image all belong to the
// one thread left, so this reads a file per thread, not per process on the
// machine, on every start. A kernel without those lists gets the scan.
std::vector<pid_t> own_children() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return children_by_scan();
  std::vector<pid_t> children;
  bool listed = true;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/children");
    if (!in) {
      listed = false;
      break;
    }
    long pid = 0;
    while (in >> pid) {
      if (pid > 0) children.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(tasks);
  return listed ? children : children_by_scan();
}

}  // namespace

void reap_children_from_before_start() {
  for (pid_t child : own_children()) {
    // The watch collects the child's status when it ends (at once for one that
    // has already ended) on the main loop.
    g_child_watch_add(
        child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  }
}

}  // namespace keyloom::shell
