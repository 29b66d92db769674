// The opener facility: open an address with the desktop's default handler,
// show items in the file manager, open a path with its default program.
// The address scope comes from the caller's grant.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/facility.h"

namespace keyloom::shell {

class OpenerFacility : public Facility {
 public:
  void register_operations(OperationRegistry& registry) override;
};

// The refusal text of an address outside the scope.
std::string not_allowed_url_text(const std::string& url, const std::string* program);

// Checks the arguments of opener.open_url against the grant; the address to
// open (written again from its parsed form) or the refusal.
Result<std::string> checked_open_url(const Call& call);

// `text` as an absolute, normal path of something that exists, or "path
// doesn't exist": what the platform parts check before they show a path.
Result<std::filesystem::path> existing_item_path(const std::string& text);
// The same for every text of a reveal request, in order; the first that fails
// is the answer.
Result<std::vector<std::filesystem::path>> existing_item_paths(
    const std::vector<std::string>& texts);

// Platform parts (opener-linux.cc, opener-win32.cc).
Status open_with_default_handler(const std::string& uri);
Status reveal_items(const std::vector<std::string>& paths);
Status open_path(const std::string& path);

}  // namespace keyloom::shell
