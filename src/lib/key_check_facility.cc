/*
 * Answers "keys.check" by loading the saved state, making probes from it, sending them to the
 * relay and turning the verdicts into entries for the page. window_state reduces each verdict to
 * the word the page shows. Probes, verdicts and the state's slots are matched by index, so the
 * three must stay in the same order.
 */
#include "lib/key_check_facility.h"

#include <utility>
#include <vector>

#include "opencode/engine.h"
#include "relay/saved_key_probes.h"

namespace keyloom::lib {

using relay::RelayVerdict;
using Cause = http::HttpError::Cause;

std::string_view window_state(const RelayVerdict& verdict) {
  switch (verdict.kind) {
    case RelayVerdict::Kind::kWorks:
      return "works";
    case RelayVerdict::Kind::kRefused:
      return "refused";
    case RelayVerdict::Kind::kBadStatus:
      // HTTP 407 means that a proxy wants authentication, so it points at the way to the relay; a
      // bad status of 500 gives "relayError".
      return verdict.status == 407 ? "proxy" : "relayError";
    case RelayVerdict::Kind::kNotJson:
      // A web page instead of the relay's JSON: a proxy's or a gateway's.
      return "proxy";
    case RelayVerdict::Kind::kUnreachable:
      switch (verdict.cause) {
        case Cause::kTimeout:
          return "timeout";
        case Cause::kTls:
          return "certificate";
        case Cause::kProxy:
          return "proxy";
        // Failed name resolution, a failed connection and other causes all read as "network".
        default:
          return "network";
      }
    default:
      return "relayError";
  }
}

void KeyCheckFacility::register_operations(shell::OperationRegistry& registry) {
  // The lambda holds its own copy of the options, so it does not depend on this facility staying
  // alive.
  registry.add(
      "keys.check",
      {shell::Runs::kWorker, [options = options_](const shell::Call&) -> Result<shell::Json> {
         // The keys are read from the file, as OpenCode will read them.
         Result<opencode::ConfigState> state = opencode::load_state(opencode::system_context());
         TRY(state);
         const std::vector<relay::RelayProbe> probes = relay::saved_key_probes(*state);
         relay::RelayCheckOptions check;
         check.origin = options.origin;
         check.ca_file = options.ca_file;
         check.timeout_ms = options.timeout_ms;
         const std::vector<RelayVerdict> verdicts = relay::check_relay(probes, check);
         shell::Json slots = shell::Json::array();
         for (std::size_t i = 0; i < verdicts.size(); ++i) {
           // Skips a slot without a key while i still counts it, which keeps the indexes aligned:
           // with keys in slots 0 and 2 only, the answer has two entries, with the ids of those
           // slots. A status of 0 is sent as null.
           if (!probes[i].key) continue;
           const RelayVerdict& v = verdicts[i];
           slots.push_back({{"id", state->slots[i].id},
                            {"label", state->slots[i].label},
                            {"state", window_state(v)},
                            {"status", v.status != 0 ? shell::Json(v.status) : shell::Json()},
                            {"missingModels", v.missing_models}});
         }
         return shell::Json{{"slots", std::move(slots)}};
       }});
}

}  // namespace keyloom::lib
