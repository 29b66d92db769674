// The update manifest on any text: the JSON reading, the manifest's rules,
// the platform choice and the version comparison never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/update_check.h"
#include "updater/manifest.h"
#include "updater/semver.h"

// Each stage feeds the next: text that fails the JSON reading or the manifest's rules ends the run
// early, and only an accepted manifest reaches the platform choice, the version comparison and the
// placeholder filling. Their results are discarded, so no property of them is checked here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  using namespace keyloom::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<nlohmann::ordered_json> json = parse_json_text(text);
  if (!json) return 0;
  Result<Manifest> manifest = parse_manifest(*json);
  if (!manifest) return 0;
  // Covers a target named by the caller as well as none, when only the program's own platform is
  // passed.
  for (const bool caller_target : {false, true}) {
    const std::optional<std::string> target =
        caller_target ? std::optional<std::string>("linux-x86_64") : std::nullopt;
    (void)choose_platform(*manifest, platform_keys(target, program_platform()), caller_target);
  }
  Result<Version> current = parse_version("0.1.5");
  (void)is_offered(*current, manifest->version, false);
  (void)is_offered(*current, manifest->version, true);
  (void)substitute_placeholders("https://u.example/{{current_version}}/{{target}}/{{arch}}",
                                manifest->version.to_string(), "windows", kArch,
                                program_platform().bundle);
  return 0;
}
