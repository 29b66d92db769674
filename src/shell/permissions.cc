/*
 * Looks a grant up by window label, then by operation name; a miss at either step is a refusal,
 * and granting again replaces the earlier scope.
 */
#include "shell/permissions.h"

namespace keyloom::shell {

void PermissionSet::grant(std::string_view label, std::string_view operation, Grant g) {
  windows[std::string(label)][std::string(operation)] = std::move(g);
}

const Grant* PermissionSet::find(std::string_view label, std::string_view operation) const {
  auto w = windows.find(label);
  if (w == windows.end()) return nullptr;
  auto op = w->second.find(operation);
  return op == w->second.end() ? nullptr : &op->second;
}

}  // namespace keyloom::shell
