// load_state and apply_config over a configuration file holding any bytes
// (in memory): never a crash, always three slots, and a write keeps exactly
// the old bytes in its backup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/build_settings.h"
#include "fakes.h"
#include "opencode/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = "/home/ann/.config/opencode/opencode.json";
  testing::FakeSystem sys;
  sys.fs.add_file(file, bytes);

  Result<opencode::ConfigState> state = opencode::load_state(sys.ctx);
  if (!state || !state->exists || state->slots.size() != 3) std::abort();
  for (const opencode::SlotState& s : state->slots) {
    if (s.saved_key && s.saved_key->rfind(build::kKeyPrefix, 0) != 0) std::abort();
  }

  Result<opencode::ApplyResult> r =
      opencode::apply_config(sys.ctx, {{"gemini", std::string(build::kKeyPrefix) + "fuzz0key"}});
  if (!r) std::abort();
  if (!r->unchanged) {
    if (!r->backup || sys.fs.bytes("/home/ann/.config/opencode/" + *r->backup) != bytes)
      std::abort();
  }
  return 0;
}
