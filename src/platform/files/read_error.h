// Why a file was refused for reading when the operating system itself saw no
// error: it is not a regular file (reading a FIFO or a device could block
// or never end), or it is larger than anything this program reads. These
// codes carry their own texts, so they reach the user's message like OS texts.
#pragma once

#include <cstdint>
#include <system_error>

namespace keyloom {

// Nothing the program reads (configuration file, backups) comes near this.
inline constexpr std::uint64_t kMaxReadBytes = 64ull << 20;

enum class ReadError {
  kFifo = 1,  // a named pipe
  kDevice,    // a character or block device
  kSocket,
  kNotRegular,  // any other kind that is not a plain file
  kTooLarge,    // more than kMaxReadBytes
};

const std::error_category& read_error_category();
std::error_code make_error_code(ReadError e);

}  // namespace keyloom

template <>
struct std::is_error_code_enum<keyloom::ReadError> : std::true_type {};
