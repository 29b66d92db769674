/*
 * Reduces a file's bytes, or their absence, to one short text to compare.
 */
#include "opencode/fingerprint.h"

#include <cstdint>
#include <cstdio>

namespace keyloom::opencode {

std::string fingerprint(std::optional<std::string_view> bytes) {
  if (!bytes) return "none";
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (char c : *bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char text[48];
  // An empty file gives "0-cbf29ce484222325", distinct from the "none" of a missing one.
  std::snprintf(text, sizeof text, "%zu-%016llx", bytes->size(),
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace keyloom::opencode
