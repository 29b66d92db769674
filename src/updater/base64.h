// Standard base64 (RFC 4648 alphabet with "+" and "/", canonical "=" padding)
// decoding, with the decoder's own messages, which reach the page unchanged.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace keyloom::updater {

// Decodes strictly: no white space, padding exactly as the encoder writes it,
// unused bits of the last symbol zero. Messages (symbols as byte values in
// decimal, offsets as byte offsets into the input):
//   "Invalid symbol {symbol}, offset {offset}."
//   "Invalid input length: {length}"      (number of symbols before padding)
//   "Invalid padding"
//   "Invalid last symbol {symbol}, offset {offset}."
Result<std::string> base64_decode(std::string_view text);

}  // namespace keyloom::updater
