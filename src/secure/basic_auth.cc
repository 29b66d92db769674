#include "secure/basic_auth.h"

#include <sodium.h>

#include "secure/sodium_start.h"

namespace keyloom::secure {

std::string basic_authorization(std::string_view user, std::string_view password) {
  (void)start_sodium();  // the encoder needs no random source; started for its tables
  std::string plain = std::string(user) + ":" + std::string(password);
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string encoded(sodium_base64_encoded_len(plain.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), variant);
  encoded.resize(encoded.size() - 1);  // the terminating zero
  sodium_memzero(plain.data(), plain.size());
  return "Basic " + encoded;
}

}  // namespace keyloom::secure
