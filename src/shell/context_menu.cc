#include "shell/context_menu.h"

#include <optional>

namespace keyloom::shell {

std::vector<std::size_t> kept_menu_entries(const std::vector<MenuEntry>& offered, bool editable) {
  std::vector<std::size_t> kept;
  if (!editable) return kept;
  // A separator waits until a kept entry follows it; the first of a run is the one kept.
  std::optional<std::size_t> separator;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    switch (offered[i]) {
      case MenuEntry::kCut:
      case MenuEntry::kCopy:
      case MenuEntry::kPaste:
      case MenuEntry::kSelectAll:
        if (separator) kept.push_back(*separator);
        separator.reset();
        kept.push_back(i);
        break;
      case MenuEntry::kSeparator:
        if (!kept.empty() && !separator) separator = i;
        break;
      case MenuEntry::kOther:
        break;
    }
  }
  return kept;
}

}  // namespace keyloom::shell
