/*
 * Sorts a subcommand's words into flags, values and positionals in one left-to-right pass. It
 * reports no errors itself: the first unknown option and the first missing value are recorded in
 * the result for the caller to judge.
 */
#include "cli/args.h"

#include <algorithm>

namespace keyloom::cli {

namespace {

bool listed(std::initializer_list<std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::uint64_t> positive_milliseconds(const std::string& text) {
  // Twelve digits at most, so the sum below stays under 10^12 and cannot overflow 64 bits.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (ms == 0) return std::nullopt;
  return ms;
}

ParsedArgs parse_args(const std::vector<std::string>& args,
                      std::initializer_list<std::string_view> flags,
                      std::initializer_list<std::string_view> valued) {
  ParsedArgs out;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty word count as positional.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      out.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (listed(flags, arg)) {
      out.flags.insert(arg);
    } else if (listed(valued, arg)) {
      if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even "--json"; a repeated option keeps
        // its last value.
        out.values[arg] = args[++i];
      } else if (out.missing_value.empty()) {
        out.missing_value = arg;
      }
    } else if (auto eq = arg.find('=');
               eq != std::string::npos && listed(valued, std::string_view(arg).substr(0, eq))) {
      // "--timeout=" stores an empty value, which is not a missing one.
      out.values[arg.substr(0, eq)] = arg.substr(eq + 1);
    } else if (out.unknown.empty()) {
      out.unknown = arg;
    }
  }
  return out;
}

}  // namespace keyloom::cli
