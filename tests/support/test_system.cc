/*
 * Backs the tests with file, path and environment helpers. ScopedEnv notes a variable's value in
 * saved_ before the first change to it, and its destructor walks that list to undo the changes.
 * TempDir claims a new folder in its constructor, and its destructor removes that path with
 * everything in it. Environment access itself goes through get_env, set_env and unset_env.
 */
#include "test_system.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace keyloom::test_support {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir(std::string_view prefix) {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    // Two draws fill the high and low halves of r, which gives 16 hex digits, lowest first: 0x2a
    // becomes "a2" followed by fourteen zeros.
    const unsigned long long r = (static_cast<unsigned long long>(random()) << 32) ^ random();
    for (int i = 0; i < 16; ++i) suffix[i] = "0123456789abcdef"[(r >> (i * 4)) & 15];
    suffix[16] = '\0';
    std::filesystem::path p = base / (std::string(prefix) + "-" + suffix);
    std::error_code ec;
    // create_directory answers false when the name exists: try another.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
    // A taken name leaves ec clear and the loop goes on; a real error would meet the next name
    // too, so it ends the search.
    if (ec) throw std::runtime_error("cannot create a temporary folder: " + ec.message());
  }
  throw std::runtime_error("cannot find a free temporary folder name");
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure there instead of throwing, which a destructor
  // must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

ScopedEnv::~ScopedEnv() {
  // Newest first, so a name saved twice would still end as it was at the start.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      set_env(it->first, *it->second);
    } else {
      unset_env(it->first);
    }
  }
}

void ScopedEnv::save(const std::string& name) {
  for (const auto& [saved, value] : saved_) {
    // The first value noted is the one from before the object's changes, so a later set of the
    // same name must not record the test's own value.
    if (saved == name) return;
  }
  saved_.emplace_back(name, get_env(name));
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  save(name);
  set_env(name, value);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  save(name);
  unset_env(name);
  return *this;
}

}  // namespace keyloom::test_support
