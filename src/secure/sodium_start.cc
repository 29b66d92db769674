/*
 * Keeps the outcome of the first sodium_init, failure included, for good.
 */
#include "secure/sodium_start.h"

#include <sodium.h>

namespace keyloom::secure {

bool start_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace keyloom::secure
