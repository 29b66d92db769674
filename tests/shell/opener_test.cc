#include "shell/opener.h"

#include <gtest/gtest.h>

#include "fake_services.h"

namespace keyloom::shell {
namespace {

Result<std::string> check(const Json& args) {
  FakeServices services;
  Call call{args, Grant{{UrlPattern{"https", "api.lumox.dev"}}}, &services};
  return checked_open_url(call);
}

TEST(OpenUrl, ScopeDecidesAndTheRefusalNamesTheUrl) {
  EXPECT_EQ(*check({{"url", "https://api.lumox.dev/keys"}}), "https://api.lumox.dev/keys");
  EXPECT_EQ(check({{"url", "https://other.example/keys"}}).error(),
            "Not allowed to open url https://other.example/keys");
  EXPECT_EQ(check({{"url", "http://api.lumox.dev/keys"}}).error(),
            "Not allowed to open url http://api.lumox.dev/keys");
  EXPECT_EQ(check({{"url", "https://api.lumox.dev@evil.example/"}}).error(),
            "Not allowed to open url https://api.lumox.dev@evil.example/");
  // Only the default handler is granted: naming a program is refused.
  EXPECT_EQ(check({{"url", "https://api.lumox.dev/keys"}, {"with", "firefox"}}).error(),
            "Not allowed to open url https://api.lumox.dev/keys with firefox");
  EXPECT_FALSE(check(Json::object()).ok());
}

TEST(OpenUrl, NothingIsInScopeWithoutAGrantedPattern) {
  FakeServices services;
  Call call{{{"url", "https://api.lumox.dev/keys"}}, Grant{}, &services};
  EXPECT_FALSE(checked_open_url(call).ok());
}

TEST(RevealItem, MissingPathIsRefusedBeforeAnythingIsOpened) {
  Status s = reveal_items({"/nonexistent/keyloom-test/opencode.json"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "path doesn't exist");
  EXPECT_EQ(open_path("/nonexistent/keyloom-test").error(), "path doesn't exist");
}

// What the page shows after "打不开文件夹：": the reason in the user's words first.
TEST(RevealItem, TheOperationSaysAGoneFileInChinese) {
  OperationRegistry registry;
  OpenerFacility().register_operations(registry);
  FakeServices services;
  Result<Json> r =
      registry.find("opener.reveal_item")
          ->body(
              Call{{{"paths", {"/nonexistent/keyloom-test/opencode.json"}}}, Grant{}, &services});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "文件已经不在了，可能被移走或删除了（path doesn't exist）");
}

TEST(RevealItem, APathWithANulCharacterIsNotCutShortAtIt) {
  // A JSON text may carry U+0000; the system calls would stop reading at it
  // and show "/" in place of the path that was asked for.
  const std::string cut("/\0nonexistent/keyloom-test", 26);
  ASSERT_EQ(cut.size(), 26u);
  Status s = reveal_items({cut});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "path doesn't exist");
  EXPECT_EQ(open_path(cut).error(), "path doesn't exist");
}

}  // namespace
}  // namespace keyloom::shell
