/*
 * Writes a file of known bytes through the real file system, then reads it back through FileReader
 * with several buffer sizes and compares the whole. A second test opens a path with nothing at it.
 */
#include "platform/files/file_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files/file_system.h"
#include "test_system.h"

namespace keyloom {
namespace {

// A read that succeeds with n at 0 marks the end of the file; only the first n bytes of the buffer
// are fresh.
std::string read_all(FileReader& in, std::size_t piece) {
  std::string out, buffer(piece, '\0');
  for (std::size_t n = 0;;) {
    EXPECT_FALSE(in.read(buffer.data(), buffer.size(), &n));
    if (n == 0) return out;
    out.append(buffer.data(), n);
  }
}

// Every byte once and in order, whatever the piece size.
TEST(FileReader, ReadsTheWholeFileInPieces) {
  test_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "update-0.1.6.bin";
  std::string bytes;
  // The pattern repeats every 251 bytes, which divides neither 65536 nor 4093, so a lost or
  // repeated piece shifts the bytes and shows.
  for (int i = 0; i < 200'000; ++i) bytes += static_cast<char>(i * 7 % 251);
  {
    std::unique_ptr<WritableFile> out;
    ASSERT_FALSE(real_file_system().create_exclusive(file, &out));
    ASSERT_FALSE(out->write(bytes));
    ASSERT_FALSE(out->close());
  }
  // For 200,000 bytes, 65536 gives three full pieces and 3392 over; the last size is larger than
  // the file.
  for (std::size_t piece : {std::size_t{1} << 16, std::size_t{4093}, bytes.size() * 2}) {
    FileReader in;
    ASSERT_FALSE(in.open(file)) << piece;
    EXPECT_EQ(read_all(in, piece), bytes) << "pieces of " << piece;
  }
}

TEST(FileReader, OpeningAMissingFileFailsAsNotFound) {
  test_support::TempDir dir;
  FileReader in;
  const std::error_code ec = in.open(dir.path() / "missing");
  EXPECT_TRUE(is_not_found(ec)) << ec.message();
}

}  // namespace
}  // namespace keyloom
