/*
 * Turns parsed arguments into an exit status or leave to go on; help wins over any mistake, and
 * the first mistake found is the only one reported.
 */
#include "cli/args_check.h"

#include "cli/messages.h"

namespace keyloom::cli {

std::optional<int> check_args(const Subcommand& self, const ParsedArgs& parsed,
                              std::size_t max_positional) {
  if (parsed.help) return print_help(self);
  if (!parsed.unknown.empty()) {
    // Without "=" `find` gives npos, and `substr` then keeps the whole option.
    return usage_error(self, unknown_option(parsed.unknown.substr(0, parsed.unknown.find('='))));
  }
  if (!parsed.missing_value.empty())
    return usage_error(self, option_without_value(parsed.missing_value));
  if (parsed.positional.size() > max_positional) return usage_error(self, extra_arguments());
  return std::nullopt;
}

}  // namespace keyloom::cli
