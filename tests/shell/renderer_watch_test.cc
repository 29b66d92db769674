#include "shell/renderer_watch.h"

#include <gtest/gtest.h>

namespace keyloom::shell {
namespace {

using std::chrono::seconds;

const WatchClock::time_point kStart{};

// The runtime's "unresponsive" every five seconds: asked once the page has
// been busy for the whole wait, not at the first event, and not again while
// the question is open.
TEST(RendererWatch, ABusyPageIsWaitedForThenTheUserIsAskedOnce) {
  RendererWatch watch;
  for (int s = 0; s < 20; s += 5) {
    EXPECT_EQ(watch.unresponsive(kStart + seconds(s)), BusyAction::kWait) << s;
  }
  EXPECT_EQ(watch.unresponsive(kStart + seconds(20)), BusyAction::kAskUser);
  EXPECT_EQ(watch.unresponsive(kStart + seconds(25)), BusyAction::kWait);
  // "Wait": another whole spell before the next question.
  watch.answered(kStart + seconds(30));
  for (int s = 35; s < 50; s += 5) {
    EXPECT_EQ(watch.unresponsive(kStart + seconds(s)), BusyAction::kWait) << s;
  }
  EXPECT_EQ(watch.unresponsive(kStart + seconds(50)), BusyAction::kAskUser);
}

TEST(RendererWatch, AQuietGapEndsTheBusySpell) {
  RendererWatch watch;
  EXPECT_EQ(watch.unresponsive(kStart), BusyAction::kWait);
  EXPECT_EQ(watch.unresponsive(kStart + seconds(10)), BusyAction::kWait);
  // 15 s without the event: answered in between, a new spell starts.
  for (int s = 25; s < 45; s += 5) {
    EXPECT_EQ(watch.unresponsive(kStart + seconds(s)), BusyAction::kWait) << s;
  }
  EXPECT_EQ(watch.unresponsive(kStart + seconds(45)), BusyAction::kAskUser);
}

// Reloads are bounded per minute, not per life, and busy spells do not count.
TEST(RendererWatch, EndedPagesAreReloadedAFewTimesAMinute) {
  RendererWatch watch;
  EXPECT_TRUE(watch.exited(kStart));
  EXPECT_EQ(watch.unresponsive(kStart + seconds(1)), BusyAction::kWait);
  EXPECT_TRUE(watch.exited(kStart + seconds(2)));
  EXPECT_TRUE(watch.exited(kStart + seconds(3)));
  EXPECT_FALSE(watch.exited(kStart + seconds(4)));
  // A minute after the first, one more is allowed.
  EXPECT_TRUE(watch.exited(kStart + seconds(60)));
  EXPECT_FALSE(watch.exited(kStart + seconds(61)));
  EXPECT_TRUE(watch.exited(kStart + seconds(3600)));
}

}  // namespace
}  // namespace keyloom::shell
