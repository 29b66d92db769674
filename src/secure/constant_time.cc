#include "secure/constant_time.h"

#include <sodium.h>

#include "secure/sodium_start.h"

namespace keyloom::secure {

bool constant_time_equal(std::string_view a, std::string_view b) {
  // sodium_memcmp is safe to call only once libsodium has started; without
  // it nothing is equal, so no secret is accepted.
  if (!start_sodium() || a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace keyloom::secure
