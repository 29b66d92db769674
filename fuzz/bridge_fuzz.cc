// The bridge on any message text from the page: the envelope, the token and
// sender checks, routing, and the argument decoders of the backend commands
// (over an in-memory file system) and of the shell's own operations. Never a
// crash; every message gets exactly one reply, and the reply is JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "lib/command_handler.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"
#include "shell/bridge.h"
#include "shell/opener.h"
#include "shell/process.h"
#include "shell/updater_facility.h"
#include "updater/settings.h"

namespace keyloom::shell {

// The desktop side of the opener is not part of this program: it refuses.
Status open_with_default_handler(const std::string&) { return Err("not in the fuzzer"); }
Status reveal_items(const std::vector<std::string>&) { return Err("not in the fuzzer"); }
Status open_path(const std::string&) { return Err("not in the fuzzer"); }

namespace {

class Services : public ShellServices {
 public:
  ShellSettings app;
  ResourceTable table;
  const ShellSettings& settings() const override { return app; }
  ResourceTable& resources() override { return table; }
  void send_to_channel(std::uint64_t, Json) override {}
  void request_restart() override {}
};

}  // namespace
}  // namespace keyloom::shell

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  using namespace keyloom::shell;
  const std::string_view message(reinterpret_cast<const char*>(data), size);

  static OperationRegistry* registry = [] {
    auto* r = new OperationRegistry;
    register_builtin_operations(*r);
    ProcessFacility().register_operations(*r);
    OpenerFacility().register_operations(*r);
    UpdaterFacility().register_operations(*r);
    return r;
  }();
  static PermissionSet* permissions = [] {
    auto* p = new PermissionSet;
    for (const char* op :
         {"app.version", "resources.close", "process.restart", "opener.reveal_item",
          "updater.check", "updater.download", "updater.download_and_install", "updater.install"}) {
      p->grant("main", op);
    }
    p->grant("main", "opener.open_url", Grant{{UrlPattern{"https", "lumox.example"}}});
    return p;
  }();

  testing::FakeSystem sys;
  sys.fs.add_file("/home/ann/.config/opencode/opencode.json", "{}");
  lib::Engine engine;
  engine.load_state = [&]() -> Result<Json> {
    Result<opencode::ConfigState> s = opencode::load_state(sys.ctx);
    if (!s) return Err(s.error());
    return opencode::to_json(*s);
  };
  engine.apply_config = [&](const lib::ApplyArgs& args) -> Result<Json> {
    Result<opencode::ApplyResult> r =
        opencode::apply_config(sys.ctx, args.keys, opencode::LayerScope::kUser, args.shown);
    if (!r) return Err(r.error());
    return opencode::to_json(*r);
  };
  Services services;
  services.app.identity.version = "0.1.5";
  // A check that gets past its argument decoders meets a closed loopback
  // port at once: nothing leaves the machine, nothing is ever offered.
  static const updater::UpdateSettings* update_settings = [] {
    auto* u = new updater::UpdateSettings(updater::builtin_update_settings());
    u->endpoints = {"https://127.0.0.1:9/latest.json"};
    return u;
  }();
  services.app.update = *update_settings;
  Bridge bridge(BridgeDeps{"tok", registry, permissions,
                           lib::make_command_handler(std::move(engine)), &services,
                           [](Task task) -> Status {
                             task();
                             return OkStatus();
                           },
                           [](Task task) { task(); }});

  for (const char* uri : {"keyloom://app/index.html", "https://elsewhere.example/"}) {
    int replies = 0;
    bridge.handle(Sender{"main", uri}, message, [&](const Result<Json>& result) {
      ++replies;
      if (Json::parse(reply_envelope(result), nullptr, false).is_discarded()) std::abort();
    });
    if (replies != 1) std::abort();
  }
  const Json parsed = Json::parse(message, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("args")) {
    (void)lib::decode_apply_config_keys(parsed["args"]);
  }
  return 0;
}
