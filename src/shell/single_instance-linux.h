// One window per session: two windows on one home would each write the keys
// they were shown and drop the other's. The first start owns the program's
// identifier on the session bus (GLib's application uniqueness); a later
// start asks it to bring its window to the front and ends. Without a session
// bus every start runs on its own, as it would without this.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace keyloom::shell {

enum class Instance {
  kFirst,       // this start shows the window
  kHandedOver,  // the first start was asked to show its window; end with status 0
};

// Registers `identifier`. In the first start `present` runs whenever a later
// start hands over, with that start's startup notification id (may be empty).
Instance claim_instance(const std::string& identifier, const std::string& startup_id,
                        std::function<void(const std::string&)> present);

// The session bus of the claim, or nothing without one.
GDBusConnection* instance_bus();

// Gives the identifier up at once, for a restart: the new start must find it
// free, not held by a connection the bus has yet to see closed.
void release_instance();

}  // namespace keyloom::shell
