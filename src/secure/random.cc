#include "secure/random.h"

#include <sodium.h>

#include <vector>

#include "secure/sodium_start.h"

namespace keyloom::secure {

Result<std::string> random_hex(std::size_t count) {
  // Without a started libsodium the bytes would come from no seeded source.
  if (!start_sodium()) return Err("the random number generator could not be started");
  if (count == 0) return std::string();
  std::vector<unsigned char> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex(count * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  sodium_memzero(bytes.data(), bytes.size());
  return hex;
}

}  // namespace keyloom::secure
