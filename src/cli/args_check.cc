/*
 * Turns a parse result into an exit status, first match winning: help beats any error, then
 * unknown option, missing value and surplus positionals. "--foo=abc" is reported as "--foo".
 */
#include "cli/args_check.h"

namespace keyloom::cli {

std::optional<int> check_args(const Subcommand& self, const ParsedArgs& parsed,
                              std::size_t max_positional) {
  if (parsed.help) return print_help(self);
  if (!parsed.unknown.empty()) {
    return usage_error(self, "不认识的选项 " + parsed.unknown.substr(0, parsed.unknown.find('=')));
  }
  if (!parsed.missing_value.empty())
    return usage_error(self, "选项 " + parsed.missing_value + " 缺少值");
  if (parsed.positional.size() > max_positional) return usage_error(self, "多余的参数");
  return std::nullopt;
}

}  // namespace keyloom::cli
