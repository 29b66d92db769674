/*
 * Turns the times of busy reports and process exits into decisions without reading a clock, so the
 * times passed in must not go backwards.
 */
#include "shell/renderer_watch.h"

namespace keyloom::shell {

bool PerMinuteBound::allow(WatchClock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= std::chrono::minutes(1)) recent_.pop_front();
  if (recent_.size() >= limit_) return false;
  recent_.push_back(now);
  return true;
}

BusyAction RendererWatch::unresponsive(WatchClock::time_point now) {
  if (!last_busy_ || now - *last_busy_ >= kBusySpellEnds) busy_since_ = now;
  last_busy_ = now;
  // Reports at 0, 5, 10 and 15 s wait; one at 20 s asks, and later ones wait until answered()
  // runs.
  if (asking_ || now - *busy_since_ < kBusyBeforeAsking) return BusyAction::kWait;
  asking_ = true;
  return BusyAction::kAskUser;
}

void RendererWatch::answered(WatchClock::time_point now) {
  asking_ = false;
  busy_since_ = now;
  last_busy_ = now;
}

bool RendererWatch::exited(WatchClock::time_point now) {
  // A new page process: whatever kept the old one busy is gone.
  busy_since_.reset();
  last_busy_.reset();
  return exits_.allow(now);
}

}  // namespace keyloom::shell
