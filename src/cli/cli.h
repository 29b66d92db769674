// keyloom-cli: a thin command-line front end over the configuration engine
// and the updater. One table of subcommands; each has its own help text.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::cli {

struct Subcommand;
using Handler = int (*)(const Subcommand& self, const std::vector<std::string>& args);

struct Subcommand {
  std::string_view name;
  Handler run;
  std::string_view summary;  // one line, for the tool's own help
  std::string_view help;     // the subcommand's --help text, from "用法：" on
};

// The whole tool: the arguments after the program name (UTF-8) in, exit
// status out.
int run(const std::vector<std::string>& args);

// Helpers the handlers share.
int print_help(const Subcommand& command);                             // stdout, exit 0
int usage_error(const Subcommand& command, std::string_view message);  // stderr, exit 2
int failure(std::string_view message);                                 // stderr, exit 1
void print_json(const nlohmann::ordered_json& value);                  // stdout, with "\n"
// Text as it is (UTF-8) to standard output or standard error. The tool
// writes through C's streams, not iostreams: setting up iostreams and their
// locales cost every short run more than its own work.
void write_out(std::string_view text);
void write_err(std::string_view text);
// Flushes standard output; false when anything written to it was lost.
bool flush_out();

// The handlers, one per subcommand.
int run_status(const Subcommand& self, const std::vector<std::string>& args);
int run_apply(const Subcommand& self, const std::vector<std::string>& args);
int run_doctor(const Subcommand& self, const std::vector<std::string>& args);
int run_backups(const Subcommand& self, const std::vector<std::string>& args);
int run_restore(const Subcommand& self, const std::vector<std::string>& args);
int run_update(const Subcommand& self, const std::vector<std::string>& args);
int run_check(const Subcommand& self, const std::vector<std::string>& args);

}  // namespace keyloom::cli
