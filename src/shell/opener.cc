/*
 * Checks what the page asks to open or show, then hands it to the platform's functions. Each
 * operation reads its JSON arguments, answers a missing or mistyped one with an error, and returns
 * JSON null on success. Addresses are checked here against the caller's grant, while paths are
 * checked for existence by helpers that the platform code calls.
 */
#include "shell/opener.h"

#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/utf8_path.h"
#include "shell/messages.h"
#include "shell/url_match.h"

namespace keyloom::shell {
namespace {

// reveal_item compares error texts with this to tell a missing item from a file manager failure,
// so it must arrive there unchanged.
constexpr char kNoSuchPath[] = "path doesn't exist";

}  // namespace

std::string not_allowed_url_text(const std::string& url, const std::string* program) {
  std::string text = "Not allowed to open url " + url;
  if (program != nullptr) text += " with " + *program;
  return text;
}

Result<std::filesystem::path> existing_item_path(const std::string& text) {
  // The system calls stop reading at a NUL, so such a text would name
  // another, shorter path than the one asked for.
  if (text.find('\0') != std::string::npos) return Err(kNoSuchPath);
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(path_from_utf8(text), ec);
  // With ec, exists() reports a failed lookup instead of throwing, and that failure gets the same
  // answer as a missing path.
  if (ec || !std::filesystem::exists(path, ec) || ec) return Err(kNoSuchPath);
  // Works on the text alone: /a/./b/../c becomes /a/c, and links are not resolved.
  return path.lexically_normal();
}

Result<std::vector<std::filesystem::path>> existing_item_paths(
    const std::vector<std::string>& texts) {
  std::vector<std::filesystem::path> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) {
    // The first error ends the loop, so one missing path yields no list at all. An empty input
    // gives an empty list.
    TRY_ASSIGN(std::filesystem::path path, existing_item_path(text));
    items.push_back(std::move(path));
  }
  return items;
}

Result<std::string> checked_open_url(const Call& call) {
  auto url = call.args.find("url");
  if (url == call.args.end() || !url->is_string()) {
    return Err(
        "invalid args `url` for command `open_url`: command open_url missing required key url");
  }
  const std::string text = url->get<std::string>();
  auto with = call.args.find("with");
  // A null counts as absent. Another value is refused before the scope is looked at, and one that
  // isn't a string is shown as its JSON, so true gives "with true".
  if (with != call.args.end() && !with->is_null()) {
    // The scope grants the default handler only; naming a program is refused.
    const std::string program = with->is_string() ? with->get<std::string>() : with->dump();
    return Err(not_allowed_url_text(text, &program));
  }
  if (!url_matches_any(call.grant.url_scope, text)) return Err(not_allowed_url_text(text, nullptr));
  // An address that can't be normalized gets the same refusal as one outside the scope.
  auto normalized = normalized_url(text);
  if (!normalized) return Err(not_allowed_url_text(text, nullptr));
  return *normalized;
}

void OpenerFacility::register_operations(OperationRegistry& registry) {
  registry.add("opener.open_url", {Runs::kWorker, [](const Call& call) -> Result<Json> {
                                     Result<std::string> url = checked_open_url(call);
                                     TRY(url);
                                     Status s = open_with_default_handler(*url);
                                     // Refusals from the check go back as they are; only a failure
                                     // to open gets the user's wording.
                                     if (!s) return Err(open_url_failure(s.error()));
                                     return Json(nullptr);
                                   }});
  registry.add(
      "opener.reveal_item",
      {Runs::kWorker, [](const Call& call) -> Result<Json> {
         // Takes one string or an array of strings. An element of another type refuses the whole
         // request before anything is shown.
         std::vector<std::string> paths;
         auto it = call.args.find("paths");
         if (it != call.args.end() && it->is_array()) {
           for (const Json& p : *it) {
             if (!p.is_string()) {
               return Err(
                   "invalid args `paths` for command `reveal_item`: expected a list of strings");
             }
             paths.push_back(p.get<std::string>());
           }
         } else if (it != call.args.end() && it->is_string()) {
           paths.push_back(it->get<std::string>());
         } else {
           return Err(
               "invalid args `paths` for command `reveal_item`: command reveal_item missing "
               "required key paths");
         }
         Status s = reveal_items(paths);
         if (!s) {
           return Err(s.error() == kNoSuchPath ? item_gone(s.error()) : reveal_failure(s.error()));
         }
         return Json(nullptr);
       }});
  registry.add("opener.open_path", {Runs::kWorker, [](const Call& call) -> Result<Json> {
                                      auto it = call.args.find("path");
                                      if (it == call.args.end() || !it->is_string()) {
                                        return Err(
                                            "invalid args `path` for command `open_path`: command "
                                            "open_path missing required key path");
                                      }
                                      // The error goes back without the user's wording that the
                                      // other two operations add.
                                      TRY(open_path(it->get<std::string>()));
                                      return Json(nullptr);
                                    }});
}

}  // namespace keyloom::shell
