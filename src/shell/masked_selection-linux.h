// What a masked key field gives the middle-click selection. Selecting text
// in a password field makes WebKitGTK offer its masked rendering (a row of
// bullets) as the X primary selection, where a middle click pastes it into
// another program. The window withdraws such a selection of its own; the
// field's own selection and its copy and paste are untouched.
#pragma once

namespace keyloom::shell {

// Watches the display's primary selection for the rest of the process.
// Call once GTK has started.
void keep_masks_out_of_primary_selection();

}  // namespace keyloom::shell
