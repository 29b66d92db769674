// The archive entry name check on any text: a name it accepts, split the
// way extraction splits it, never leads outside the extraction directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/install_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!keyloom::updater::is_safe_entry_name(name)) return 0;
  const std::filesystem::path base = "/extract/here";
  std::filesystem::path target = base;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      std::string part(name.substr(start, i - start));
      // Windows drops trailing dots and blanks: "... " is ".." there.
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
      const bool only_dots = part.empty() && i > start;
      if (only_dots && name.substr(start, i - start).find("..") != std::string_view::npos)
        std::abort();
      if (!part.empty()) target /= part;
      start = i + 1;
    }
  }
  const std::string normal = target.lexically_normal().string();
  if (normal.rfind(base.string(), 0) != 0) std::abort();
  return 0;
}
