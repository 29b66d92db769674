// The argument vector posix_spawn takes: the program's path, then `args`,
// then a null pointer. Holds the strings it points into.
#pragma once

#include <string>
#include <vector>

namespace keyloom {

class SpawnArgv {
 public:
  SpawnArgv(const std::string& path, const std::vector<std::string>& args) {
    owned_.reserve(args.size() + 1);
    owned_.push_back(path);
    owned_.insert(owned_.end(), args.begin(), args.end());
    for (std::string& a : owned_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  SpawnArgv(const SpawnArgv&) = delete;
  SpawnArgv& operator=(const SpawnArgv&) = delete;

  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> owned_;
  std::vector<char*> pointers_;
};

}  // namespace keyloom
