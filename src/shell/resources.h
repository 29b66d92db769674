// Handles that facility operations give the page (an update found by a
// check, downloaded bytes). The page refers to them by an integer id and
// releases them with resources.close. Used from the main thread and from
// workers, hence the lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace keyloom::shell {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  template <class T>
  std::shared_ptr<T> get_as(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get(rid));
  }
  // Removes the handle; false when there was none.
  bool close(std::uint32_t rid);

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace keyloom::shell
