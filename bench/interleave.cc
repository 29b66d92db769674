// interleave PLAN.json: times whole processes, round by round.
//
// Every round runs each command of the plan once, in the plan's order, so a
// product and its floor see the same machine state (caches, other load,
// frequency) instead of one block of runs each. Per command it reports the
// median, 10th and 90th percentile of the wall time from spawn to exit, and
// for each pair in "compare" the ratio of the medians.
//
//   {
//     "rounds": 300, "warmup": 20,
//     "commands": [
//       {"name": "apply, unchanged", "argv": ["/path/keyloom-cli", "apply"],
//        "env": {"HOME": "/tmp/h"}, "stdin": "/tmp/keys",
//        "restore": [["/tmp/content-a", "/tmp/h/.config/opencode/opencode.json"]]},
//       ...
//     ],
//     "compare": [["apply, unchanged", "floor, unchanged"]]
//   }
//
// "restore" copies files before each run, outside the timed span (so a
// "changed" command finds the old content every time). Standard output and
// error go to /dev/null; a command that exits non-zero stops the run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string stdin_path;
  std::vector<std::pair<std::string, std::string>> restore;
  std::vector<double> ms;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "interleave: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return out.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "interleave: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

Command parse_command(const nlohmann::json& j) {
  Command c;
  c.name = j.at("name").get<std::string>();
  c.argv = j.at("argv").get<std::vector<std::string>>();
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  if (j.contains("env")) {
    for (const auto& [k, v] : j.at("env").items()) {
      if (v.is_null()) {
        env.erase(k);
      } else {
        env[k] = v.get<std::string>();
      }
    }
  }
  for (const auto& [k, v] : env) c.env.push_back(k + "=" + v);
  c.stdin_path = j.value("stdin", "/dev/null");
  if (j.contains("restore")) {
    for (const auto& pair : j.at("restore")) {
      c.restore.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    }
  }
  return c;
}

double run_once(const Command& c) {
  for (const auto& [from, to] : c.restore) write_all(to, read_all(from));

  std::vector<char*> argv;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : c.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, c.stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "interleave: \"%s\" failed (spawn %d, status %d)\n", c.name.c_str(), rc,
                 status);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: interleave PLAN.json\n");
    return 2;
  }
  const nlohmann::json plan = nlohmann::json::parse(read_all(argv[1]));
  std::vector<Command> commands;
  for (const auto& j : plan.at("commands")) commands.push_back(parse_command(j));
  const int rounds = plan.contains("rounds") ? plan.at("rounds").get<int>() : 100;
  const int warmup = plan.contains("warmup") ? plan.at("warmup").get<int>() : 5;

  for (int r = 0; r < warmup; ++r) {
    for (const Command& c : commands) run_once(c);
  }
  for (int r = 0; r < rounds; ++r) {
    for (Command& c : commands) c.ms.push_back(run_once(c));
  }

  std::printf("| command | median ms | p10 ms | p90 ms |\n|---|---:|---:|---:|\n");
  std::map<std::string, double> median;
  for (const Command& c : commands) {
    median[c.name] = percentile(c.ms, 0.5);
    std::printf("| %s | %.3f | %.3f | %.3f |\n", c.name.c_str(), median[c.name],
                percentile(c.ms, 0.1), percentile(c.ms, 0.9));
  }
  if (plan.contains("compare")) {
    std::printf("\n| product / floor | ratio of medians |\n|---|---:|\n");
    for (const auto& pair : plan.at("compare")) {
      const auto a = pair.at(0).get<std::string>();
      const auto b = pair.at(1).get<std::string>();
      std::printf("| %s / %s | %.2f× |\n", a.c_str(), b.c_str(), median.at(a) / median.at(b));
    }
  }
  std::printf("\n%d rounds (after %d warm-up rounds), commands interleaved in each round.\n",
              rounds, warmup);
  return 0;
}
