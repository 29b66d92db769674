// What is left of the web view's own context menu. The page is a form that
// must never be reloaded or navigated, so the stock entries for history,
// reloading, links, media and spelling go; a text field keeps the editing
// entries it needs, and everywhere else no menu opens at all.
#pragma once

#include <cstddef>
#include <vector>

namespace keyloom::shell {

// A stock entry as far as this decision cares.
enum class MenuEntry { kCut, kCopy, kPaste, kSelectAll, kSeparator, kOther };

// Indices into `offered` of the entries to keep, in order. Empty when no
// menu should open. A separator is kept only between two kept entries, and
// never twice in a row.
std::vector<std::size_t> kept_menu_entries(const std::vector<MenuEntry>& offered, bool editable);

}  // namespace keyloom::shell
