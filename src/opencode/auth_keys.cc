/*
 * Finds the file of saved logins and reduces it to the ids of providers with a usable entry.
 */
#include "opencode/auth_keys.h"

#include "opencode/document.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

std::filesystem::path auth_file_path(const Context& ctx, const std::filesystem::path& home) {
  std::optional<Environment::NativeString> xdg = ctx.env.variable("XDG_DATA_HOME");
  std::filesystem::path data = xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()
                                   ? std::filesystem::path(*xdg)
                                   : home / ".local" / "share";
  return data / "opencode" / "auth.json";
}

std::set<std::string> auth_key_providers(const Context& ctx, const std::filesystem::path& home) {
  std::set<std::string> out;
  std::string bytes;
  // A set error code means the read failed, so a missing or oversized file gives the empty set.
  if (ctx.fs.read_small_file(auth_file_path(ctx, home), kMaxAuthFileBytes, &bytes)) return out;
  std::optional<Document> doc = parse_strict(bytes);
  if (!doc || !doc->is_object()) return out;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    // lookup gives null for an absent member, so both are checked before use; an entry of another
    // type, or with an empty key, is passed over.
    const Document* type = lookup(it.value(), "/type");
    const Document* key = lookup(it.value(), "/key");
    if (type != nullptr && *type == "api" && key != nullptr && key->is_string() &&
        !key->get_ref<const std::string&>().empty()) {
      out.insert(it.key());
    }
  }
  return out;
}

}  // namespace keyloom::opencode
