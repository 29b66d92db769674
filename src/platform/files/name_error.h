// Why Windows cannot have a folder of a given name although the system
// itself reports nothing useful (it opens the device CON, or quietly drops a
// trailing dot). These codes carry their own texts, like OS texts.
#pragma once

#include <system_error>

namespace keyloom {

enum class NameError {
  kReserved = 1,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension
  kTrailingDotOrBlank,
};

const std::error_category& name_error_category();
std::error_code make_error_code(NameError e);

}  // namespace keyloom

template <>
struct std::is_error_code_enum<keyloom::NameError> : std::true_type {};
