// How a window answers its web view's processes failing, as decisions over
// the times the events came (passed in, so the rules are tested without a
// clock). A busy page is waited for, and the user is asked only once it has
// stayed busy; a page process that ended is loaded again, a few times a
// minute at most; the browser process is started again under the same bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace keyloom::shell {

using WatchClock = std::chrono::steady_clock;

// The runtime repeats "unresponsive" every few seconds while the page is
// busy (also when the whole machine is): the user is asked after this long.
inline constexpr auto kBusyBeforeAsking = std::chrono::seconds(20);
// No "unresponsive" for this long: the page answered again.
inline constexpr auto kBusySpellEnds = std::chrono::seconds(15);
inline constexpr std::size_t kRestartsPerMinute = 3;

// At most `limit` events in any minute.
class PerMinuteBound {
 public:
  explicit PerMinuteBound(std::size_t limit) : limit_(limit) {}
  // Records the event at `now`; false when it is one too many.
  bool allow(WatchClock::time_point now);

 private:
  std::size_t limit_;
  std::deque<WatchClock::time_point> recent_;
};

enum class BusyAction { kWait, kAskUser };

class RendererWatch {
 public:
  BusyAction unresponsive(WatchClock::time_point now);
  // The user's answer came (wait or reload): a new spell is counted from `now`.
  void answered(WatchClock::time_point now);
  // The page process ended: true to load the page again, false when it has
  // ended too often to go on.
  bool exited(WatchClock::time_point now);

 private:
  std::optional<WatchClock::time_point> busy_since_;
  std::optional<WatchClock::time_point> last_busy_;
  bool asking_ = false;
  PerMinuteBound exits_{kRestartsPerMinute};
};

}  // namespace keyloom::shell
