// A ShellServices for tests: records channel events and restart requests.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "shell/facility.h"

namespace keyloom::shell {

// Its members are public, so a test can fill in app beforehand and look at the table and the
// records afterwards, with no shell running.
class FakeServices : public ShellServices {
 public:
  ShellSettings app;
  ResourceTable table;
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, Json>> events;
  bool restart_requested = false;

  const ShellSettings& settings() const override { return app; }
  ResourceTable& resources() override { return table; }
  void send_to_channel(std::uint64_t id, Json payload) override {
    // Allows sending from several threads; reading events while one may still send needs the same
    // mutex.
    std::lock_guard lock(mutex);
    events.emplace_back(id, std::move(payload));
  }
  void request_restart() override { restart_requested = true; }
};

}  // namespace keyloom::shell
