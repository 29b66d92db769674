/*
 * Joins the parts of a message as they come, adding only fixed separators, so any escaping for a
 * terminal is the caller's to do.
 */
#include "base/messages.h"

#include "base/text.h"

namespace keyloom {

std::string step_failed(std::string_view action, std::string_view subject,
                        std::string_view reason) {
  std::string message(action);
  message += ' ';
  message += subject;
  message += " 失败：";
  message += reason;
  return message;
}

std::string list_names(const std::vector<std::string>& names) { return join(names, "、"); }

}  // namespace keyloom
