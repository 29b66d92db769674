/*
 * Formats a byte count: 3145728 becomes "3 MiB", 3145729 stays "3145729 bytes".
 */
#include "updater/size_text.h"

namespace keyloom::updater {

std::string size_text(std::uint64_t bytes) {
  if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace keyloom::updater
