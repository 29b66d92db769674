// The engine's records as the JSON objects the bridge sends to the page
// (member order matters) and the command line prints.
#pragma once

#include <nlohmann/json.hpp>

#include "opencode/engine.h"

namespace keyloom::opencode {

nlohmann::ordered_json to_json(const ConfigState& state);
nlohmann::ordered_json to_json(const ApplyResult& result);
nlohmann::ordered_json to_json(const Override& found);
nlohmann::ordered_json to_json(const EffectiveModel& model);  // {"id", "name", "source", "usable"}

}  // namespace keyloom::opencode
