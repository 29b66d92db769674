#include "platform/system/system_proxy.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace keyloom {
namespace {

struct Lookup {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::optional<std::string> answer;
};

}  // namespace

std::optional<std::string> system_proxy_for(const std::string& url) {
  // The lookup may fetch a PAC file or look for one on the network (DHCP,
  // DNS), which neither libproxy nor WinHTTP's detection bounds: it runs on a
  // thread of its own, left to finish alone when it takes too long.
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, url] {
      std::optional<std::string> answer = look_up_system_proxy(url);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->answer = std::move(answer);
      lookup->done = true;
      lookup->done_signal.notify_all();
    }).detach();
  } catch (...) {
    return std::nullopt;  // no thread (or no memory for one): no lookup
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done_signal.wait_for(lock, kSystemProxyLookupLimit, [&] { return lookup->done; }))
    return std::nullopt;
  return lookup->answer;
}

}  // namespace keyloom
