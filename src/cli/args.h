// A small option parser for the subcommands: flags ("--json"), options with a
// value ("--pubkey B64" or "--pubkey=B64"), "--help"/"-h", "--" ending the
// options, and positional arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::cli {

struct ParsedArgs {
  bool help = false;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> positional;
  // The first option that is neither a known flag nor a known valued option.
  std::string unknown;
  // A valued option given last without its value.
  std::string missing_value;

  bool has(std::string_view flag) const { return flags.count(flag) != 0; }
  bool ok() const { return unknown.empty() && missing_value.empty(); }
};

// "--timeout MS": a whole number of milliseconds above zero, or nothing.
std::optional<std::uint64_t> positive_milliseconds(const std::string& text);

ParsedArgs parse_args(const std::vector<std::string>& args,
                      std::initializer_list<std::string_view> flags,
                      std::initializer_list<std::string_view> valued = {});

}  // namespace keyloom::cli
