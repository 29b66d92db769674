/*
 * Numbers handles from 1 upwards under one lock. get shares ownership, so a worker can finish with
 * a resource that close has meanwhile removed from the table.
 */
#include "shell/resources.h"

namespace keyloom::shell {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_++;
  items_[rid] = std::move(resource);
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  return items_.erase(rid) > 0;
}

}  // namespace keyloom::shell
