// The layers OpenCode reads over Keyloom's file, holding any bytes: a project
// file with {env:…}/{file:…} references, the content variable, a markdown
// agent and command, by the rules of either line. Never a crash, never a key
// in a finding, and nothing written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/build_settings.h"
#include "fakes.h"
#include "opencode/config_layers.h"
#include "opencode/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string secret = std::string(build::kKeyPrefix) + "fuzz-secret-7777";
  testing::FakeSystem sys;
  if (!opencode::apply_config(sys.ctx, {{"gemini", secret}})) std::abort();
  sys.fs.add_dir("/home/ann/project/.git");
  sys.fs.add_file("/home/ann/project/opencode.json", bytes);
  sys.fs.add_file("/home/ann/project/ref.txt", bytes);
  sys.fs.add_file("/home/ann/project/.opencode/agents/rev.md", bytes);
  sys.fs.add_file("/home/ann/project/.opencode/command/go.md", bytes);
  sys.env.variables["OPENCODE_CONFIG_CONTENT"] = bytes;
  sys.env.variables["REF"] = bytes;
  const int before = sys.fs.mutations;

  const auto line = size > 0 && (data[0] & 1) ? opencode::OpenCodeLine::kTwo
                                               : opencode::OpenCodeLine::kOne;
  Result<opencode::OpenCodeView> view =
      opencode::inspect_config(sys.ctx, opencode::LayerScope::kUserAndProject, line);
  if (!view || sys.fs.mutations != before) std::abort();
  // Keyloom's own key never shows, whatever the layers hold (unless the input
  // itself spells it).
  if (bytes.find(secret) == std::string::npos) {
    for (const opencode::Override& o : view->overrides) {
      if (o.value.find(secret) != std::string::npos || o.notice.find(secret) != std::string::npos)
        std::abort();
    }
  }
  return 0;
}
