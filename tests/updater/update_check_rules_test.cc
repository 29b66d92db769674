/*
 * Covers the rules of an update check that can be tried without a server: filling in an endpoint
 * address, choosing platform keys, deciding whether a version is offered, and accepting settings.
 * Each test builds its inputs directly or starts from the built-in settings, and none shares state
 * with another. The last one also calls check_for_update, where an empty endpoint list ends the
 * check with an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "updater/settings.h"
#include "updater/update_check.h"

namespace keyloom::updater {
namespace {

TEST(Placeholders, AreReplacedInBothFormsInOrder) {
  // Each of the four names appears once as {{name}} and once percent-encoded, as it looks after a
  // URL parser has escaped the braces. Both forms must be filled.
  EXPECT_EQ(substitute_placeholders(
                "https://u.example/%7B%7Btarget%7D%7D/{{arch}}/{{bundle_type}}/"
                "%7B%7Bcurrent_version%7D%7D?v={{current_version}}&t={{target}}&a=%7B%7Barch%7D%7D"
                "&b=%7B%7Bbundle_type%7D%7D",
                "0.1.5", "windows", "x86_64", BundleType::kNsis),
            "https://u.example/windows/x86_64/nsis/0.1.5?v=0.1.5&t=windows&a=x86_64&b=nsis");
  EXPECT_EQ(
      substitute_placeholders("https://u/{{bundle_type}}", "1.0.0", "t", "a", BundleType::kUnknown),
      "https://u/unknown");
  // A replacement is not searched again for placeholders of its own kind.
  EXPECT_EQ(substitute_placeholders("https://u/{{target}}", "1.0.0", "{{target}}x", "a",
                                    BundleType::kMsi),
            "https://u/{{target}}x");
  // The written form is replaced after the encoded one: a target that writes
  // an arch placeholder gets it filled in.
  EXPECT_EQ(substitute_placeholders("https://u/{{target}}", "1.0.0", "{{arch}}", "x86_64",
                                    BundleType::kMsi),
            "https://u/x86_64");
}

TEST(Placeholders, CurrentVersionIsPercentEncoded) {
  EXPECT_EQ(percent_encode_version("0.1.5"), "0.1.5");
  // A plain + in a query is commonly read as a blank, so it becomes %2B.
  EXPECT_EQ(percent_encode_version("1.0.0-rc.1+build.7"), "1.0.0-rc.1%2Bbuild.7");
  // The length of 9 takes in the literal's closing NUL, which gives the final %00. Control
  // characters, DEL and bytes above it are encoded one by one, so the two bytes C3 A9 give %C3%A9,
  // while the blank stays as it is.
  EXPECT_EQ(percent_encode_version(std::string("a\x01\x1f\x7f b\xc3\xa9", 9)),
            "a%01%1F%7F b%C3%A9%00");
}

TEST(PlatformKeys, FollowTargetAndBundleType) {
  using Keys = std::vector<std::string>;
  struct Case {
    ProgramPlatform platform;
    std::optional<std::string> target;
    Keys keys;
  };
  // Keys run from the specific to the general, and choose_platform takes the first one present, so
  // an entry for the bundle type wins over the plain one. An unknown bundle type adds no key of
  // its own.
  const Case cases[] = {
      {{"windows", BundleType::kNsis}, std::nullopt, {"windows-x86_64-nsis", "windows-x86_64"}},
      {{"windows", BundleType::kMsi}, std::nullopt, {"windows-x86_64-msi", "windows-x86_64"}},
      {{"windows", BundleType::kUnknown}, std::nullopt, {"windows-x86_64"}},
      {{"linux", BundleType::kDeb}, std::nullopt, {"linux-x86_64-deb", "linux-x86_64"}},
      {{"linux", BundleType::kAppImage}, std::nullopt, {"linux-x86_64-appimage", "linux-x86_64"}},
      // A caller's target is the one key, whatever the program is.
      {{"windows", BundleType::kNsis}, "linux-x86_64", {"linux-x86_64"}},
      {{"linux", BundleType::kDeb}, "windows-x86_64-nsis", {"windows-x86_64-nsis"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform_keys(c.target, c.platform), c.keys)
        << c.platform.os << " " << c.target.value_or("-");
  }
}

TEST(PlatformKeys, BundleNamesReadBack) {
  for (BundleType type : {BundleType::kNsis, BundleType::kMsi, BundleType::kDeb, BundleType::kRpm,
                          BundleType::kAppImage, BundleType::kUnknown}) {
    // kUnknown has a name too and must survive the round trip like the others.
    EXPECT_EQ(bundle_type_of(bundle_type_name(type)), type) << bundle_type_name(type);
  }
  // Names are matched by exact case, and a text that matches none gives kUnknown instead of an
  // error.
  EXPECT_EQ(bundle_type_of("DEB"), BundleType::kUnknown);
  EXPECT_EQ(bundle_type_of(""), BundleType::kUnknown);
}

TEST(VersionRule, OffersOnlyStrictlyNewerUnlessDowngradesAllowed) {
  struct Case {
    const char* offered;
    bool offered_normally;
    bool offered_with_downgrades;
  };
  // Build metadata counts here: 0.1.5+b1 is offered over 0.1.5. The pre-release 0.1.5-rc.1 sorts
  // below 0.1.5, so it needs downgrades allowed. The installed version itself is not offered in
  // either mode.
  const Case cases[] = {
      {"0.1.5", false, false},      {"0.1.4", false, true},      {"0.1.6", true, true},
      {"0.1.6-beta.1", true, true}, {"0.1.5-rc.1", false, true}, {"0.1.5+b1", true, true},
      {"0.2.0", true, true},        {"0.1.10", true, true},      {"1.0.0", true, true},
  };
  const Version current = *parse_version("0.1.5");
  for (const Case& c : cases) {
    const Version offered = *parse_version(c.offered);
    EXPECT_EQ(is_offered(current, offered, false), c.offered_normally) << c.offered;
    EXPECT_EQ(is_offered(current, offered, true), c.offered_with_downgrades) << c.offered;
  }
}

TEST(Settings, BuiltinSettingsPassTheirCheck) {
  const UpdateSettings builtin = builtin_update_settings();
  // These checks pin the built-in values, so a deliberate change to one of them must be made here
  // too.
  EXPECT_EQ(builtin.endpoints.size(), 2u);
  EXPECT_TRUE(builtin.require_signed_version);
  EXPECT_EQ(builtin.install_mode, InstallMode::kPassive);
  EXPECT_FALSE(builtin.allow_downgrades);
  EXPECT_TRUE(validate_settings(builtin).ok());
}

TEST(Settings, RefuseInsecureEndpointsAndAMissingKey) {
  const char* kInsecure =
      "The configured updater endpoint must use a secure protocol like `https`.";
  UpdateSettings s = builtin_update_settings();
  // The built-in endpoints pass on their own, so one plain http entry is enough to refuse the
  // whole list.
  s.endpoints.push_back("http://update.example/latest.json");
  auto refused = validate_settings(s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kInsecure);
  // The flag lifts the rule on the protocol: the same list now passes.
  s.dangerous_insecure_transport_protocol = true;
  EXPECT_TRUE(validate_settings(s).ok());

  UpdateSettings odd = builtin_update_settings();
  // The scheme is compared without regard to case, and an address with no scheme at all is
  // refused.
  odd.endpoints = {"HTTPS://update.example/latest.json"};
  EXPECT_TRUE(validate_settings(odd).ok());
  odd.endpoints = {"update.example/latest.json"};
  EXPECT_FALSE(validate_settings(odd).ok());

  UpdateSettings keyless = builtin_update_settings();
  // Without a public key no signature could be checked, so the settings are refused up front.
  keyless.pubkey.clear();
  EXPECT_FALSE(validate_settings(keyless).ok());

  UpdateSettings none = builtin_update_settings();
  none.endpoints.clear();
  EXPECT_TRUE(validate_settings(none).ok());  // the check itself reports the empty list
  auto checked = check_for_update(none, CheckOptions{});
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace keyloom::updater
