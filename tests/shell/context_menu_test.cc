#include "shell/context_menu.h"

#include <gtest/gtest.h>

namespace keyloom::shell {
namespace {

using E = MenuEntry;

TEST(ContextMenu, TextFieldsKeepTheEditingEntriesAndNothingElse) {
  const struct {
    const char* name;
    std::vector<MenuEntry> offered;
    bool editable;
    std::vector<std::size_t> kept;
  } cases[] = {
      // WebKitGTK's menu over a text field: cut, copy, paste, delete, -, select all,
      // -, input methods, unicode.
      {"text field",
       {E::kCut, E::kCopy, E::kPaste, E::kOther, E::kSeparator, E::kSelectAll, E::kSeparator,
        E::kOther, E::kOther},
       true,
       {0, 1, 2, 4, 5}},
      // Over the page itself: back, forward, stop, reload. Nothing is left, so no menu opens.
      {"page background", {E::kOther, E::kOther, E::kOther, E::kOther}, false, {}},
      {"selected text outside a field", {E::kCopy, E::kSeparator, E::kOther}, false, {}},
      {"editable but only other entries", {E::kOther, E::kSeparator, E::kOther}, true, {}},
      {"spelling guesses before the edit entries",
       {E::kOther, E::kOther, E::kSeparator, E::kCut, E::kCopy, E::kPaste},
       true,
       {3, 4, 5}},
      {"separators around dropped entries collapse into one",
       {E::kPaste, E::kSeparator, E::kOther, E::kSeparator, E::kSelectAll, E::kSeparator},
       true,
       {0, 1, 4}},
      {"empty menu", {}, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kept_menu_entries(c.offered, c.editable), c.kept) << c.name;
  }
}

}  // namespace
}  // namespace keyloom::shell
