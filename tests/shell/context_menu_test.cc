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
       {E::cut, E::copy, E::paste, E::other, E::separator, E::select_all, E::separator, E::other,
        E::other},
       true,
       {0, 1, 2, 4, 5}},
      // Over the page itself: back, forward, stop, reload. Nothing is left, so no menu opens.
      {"page background", {E::other, E::other, E::other, E::other}, false, {}},
      {"selected text outside a field", {E::copy, E::separator, E::other}, false, {}},
      {"editable but only other entries", {E::other, E::separator, E::other}, true, {}},
      {"spelling guesses before the edit entries",
       {E::other, E::other, E::separator, E::cut, E::copy, E::paste},
       true,
       {3, 4, 5}},
      {"separators around dropped entries collapse into one",
       {E::paste, E::separator, E::other, E::separator, E::select_all, E::separator},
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
