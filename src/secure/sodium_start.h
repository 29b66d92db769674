// The one place libsodium is started. Everything that hashes, verifies or
// draws random bytes calls this first; it is cheap after the first call and
// safe from any thread.
#pragma once

namespace keyloom::secure {

// False when libsodium could not start (no random source): nothing may then
// be verified or drawn.
bool start_sodium();

}  // namespace keyloom::secure
