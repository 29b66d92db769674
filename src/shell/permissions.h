// Which facility operations each window may call, and the address scope that
// goes with an operation that opens addresses. Backend commands are not in
// here: the page may always call them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url_match.h"

namespace keyloom::shell {

struct Grant {
  std::vector<UrlPattern> url_scope;  // only read by operations that open addresses
};

struct PermissionSet {
  // window label -> operation name -> grant
  std::map<std::string, std::map<std::string, Grant, std::less<>>, std::less<>> windows;

  void grant(std::string_view label, std::string_view operation, Grant grant = {});
  // The grant of `operation` to the window `label`, or null when it is refused.
  const Grant* find(std::string_view label, std::string_view operation) const;
};

}  // namespace keyloom::shell
