// Small helpers for the updater tests: a temporary directory removed at the
// end, whole-file reads and writes, running a program and base64 encoding
// (libsodium's, independent of the decoder under test).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::updater::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Runs argv[0] (looked up in PATH) with argv in dir, output discarded;
// answers the exit status, -1 when it could not run or was killed.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir);

std::string base64_encode(std::string_view bytes);

}  // namespace keyloom::updater::testing
