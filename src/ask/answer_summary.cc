/*
 * Boils the server's config, provider and agent answers down to one JSON record for display,
 * holding verdicts about the saved keys in place of the keys. The small readers at the top turn a
 * missing or wrongly typed member into empty text or a null pointer, so summarize can chain
 * lookups over answers of unexpected shape. It settles the agent first, takes the model from it,
 * looks that model up among the loaded providers, and last compares each slot that has a saved key
 * with our own file.
 */
#include "ask/answer_summary.h"

#include <string>

#include "base/text.h"
#include "opencode/key_rule.h"
#include "opencode/slots.h"
#include "secure/constant_time.h"

namespace keyloom::ask {
namespace {

// An absent member, a value that is not a string and an empty string all come back as empty text,
// so callers test with empty() and need no type checks.
std::string text_at(const Json& obj, const char* member) {
  if (!obj.is_object()) return {};
  auto it = obj.find(member);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer leads into obj and is good no longer than obj is; null stands both for a missing
// member and for a parent that is not an object.
const Json* member(const Json& obj, const std::string& name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// "p/m" of a model value: a text (a "#variant" suffix left out) or an object.
std::string model_text(const Json& model) {
  if (model.is_string()) {
    std::string text = model.get<std::string>();
    // Without a '#', find gives npos and substr keeps the whole text: "p/m#high" becomes "p/m",
    // and "p/m" stays as it is.
    return text.substr(0, text.find('#'));
  }
  if (model.is_object()) {
    std::string provider = text_at(model, "providerID");
    std::string id = text_at(model, "modelID");
    // "modelID" wins over "id". If either half is still empty the result is empty text, which
    // sends summarize on to its next source.
    if (id.empty()) id = text_at(model, "id");
    if (!provider.empty() && !id.empty()) return provider + "/" + id;
  }
  return {};
}

const Json* find_agent(const Json& agents, const std::string& name) {
  if (!agents.is_array()) return nullptr;
  for (const Json& a : agents) {
    if (text_at(a, "name") == name) return &a;
  }
  return nullptr;
}

// An agent without a mode counts as usable, and a "hidden" that is not a boolean does not hide it.
bool usable_primary(const Json& agent) {
  const Json* hidden = member(agent, "hidden");
  return text_at(agent, "mode") != "subagent" &&
         !(hidden && hidden->is_boolean() && hidden->get<bool>());
}

// OpenCode's own words without the file it quotes after them (it may hold
// keys), and with any of Keyloom's keys masked all the same.
std::string shown_error(std::string error, const std::map<std::string, std::string>& saved) {
  constexpr std::string_view kQuote = "--- JSONC Input ---";
  if (std::size_t at = error.find(kQuote); at != std::string::npos) error.resize(at);
  while (!error.empty() && (error.back() == '\n' || error.back() == ' ' || error.back() == ':'))
    error.pop_back();
  for (const auto& [provider, key] : saved) {
    // An empty key is skipped because an empty search text matches at every position.
    if (!key.empty()) replace_all(error, key, opencode::mask_key(key));
  }
  return error;
}

}  // namespace

Json summarize(const ServerAnswer& answer, const Json& ours,
               const std::map<std::string, std::string>& saved) {
  if (!answer.started) return Json{{"started", false}, {"error", shown_error(answer.error, saved)}};
  Json out{{"started", true}};

  // The default agent, as OpenCode picks it for a prompt.
  const Json* agent = nullptr;
  const std::string chosen = text_at(answer.config, "default_agent");
  out["defaultAgent"] = nullptr;
  if (!chosen.empty()) {
    agent = find_agent(answer.agents, chosen);
    // The order matters: the null test guards the dereferences after it, and a subagent would also
    // fail usable_primary, so its mode is tested before "hidden" is concluded.
    const char* problem = agent == nullptr                        ? "unknown"
                          : text_at(*agent, "mode") == "subagent" ? "subagent"
                          : !usable_primary(*agent)               ? "hidden"
                                                                  : nullptr;
    // An agent that was found stays selected despite its problem, and its model is still read
    // below; an unknown one leaves agent null, so the configuration's "model" decides.
    if (problem != nullptr) out["defaultAgent"] = Json{{"name", chosen}, {"problem", problem}};
  } else if (answer.agents.is_array()) {
    for (const Json& a : answer.agents) {
      if (usable_primary(a)) {
        agent = &a;
        break;
      }
    }
  }
  std::string model;
  if (agent != nullptr) {
    if (const Json* m = member(*agent, "model")) model = model_text(*m);
  }
  if (model.empty()) {
    if (const Json* m = member(answer.config, "model")) model = model_text(*m);
  }
  out["model"] = model.empty() ? Json(nullptr) : Json(model);
  out["written"] = text_at(ours, "model");

  Json loaded = Json::object();
  if (const Json* list = member(answer.providers, "providers"); list && list->is_array()) {
    for (const Json& p : *list) {
      // Keyed by id so that member() can find a provider directly; a later entry with the same id
      // replaces the earlier one.
      if (!text_at(p, "id").empty()) loaded[text_at(p, "id")] = p;
    }
  }
  // The split is at the first slash, so a model id may hold slashes itself: "a/b/c" is model "b/c"
  // of provider "a".
  const std::size_t slash = model.find('/');
  bool listed = false;
  if (slash != std::string::npos) {
    const Json* provider = member(loaded, model.substr(0, slash));
    const Json* models = provider ? member(*provider, "models") : nullptr;
    listed = models != nullptr && member(*models, model.substr(slash + 1)) != nullptr;
  }
  out["modelListed"] = listed;

  const Json* merged = member(answer.config, "provider");
  out["providers"] = Json::array();
  for (const auto& slot : opencode::slots()) {
    const std::string id(slot.provider_id);
    const Json* mine = member(ours, "provider");
    mine = mine ? member(*mine, id) : nullptr;
    const Json* my_options = mine ? member(*mine, "options") : nullptr;
    auto key_saved = saved.find(id);
    // Past this line mine is not null either, since my_options was read out of it; the
    // dereferences below rely on that.
    if (key_saved == saved.end() || my_options == nullptr) continue;
    const std::string& my_key = key_saved->second;
    const Json* got = member(loaded, id);
    Json record{{"id", id}, {"loaded", got != nullptr}};
    if (got != nullptr) {
      const Json* options = member(*got, "options");
      const std::string base = options ? text_at(*options, "baseURL") : std::string();
      const std::string key = options ? text_at(*options, "apiKey") : std::string();
      const Json* merged_provider = merged ? member(*merged, id) : nullptr;
      // The package name comes from the merged configuration, while base URL and key come from the
      // provider as loaded.
      const std::string npm = merged_provider ? text_at(*merged_provider, "npm") : std::string();
      record["baseURL"] = base;
      record["sameBaseURL"] = base == text_at(*my_options, "baseURL");
      record["sameKey"] = secure::constant_time_equal(key, my_key);
      record["npm"] = npm;
      record["sameNpm"] = npm == text_at(*mine, "npm");
      Json missing = Json::array();
      const Json* got_models = member(*got, "models");
      if (const Json* my_models = member(*mine, "models"); my_models && my_models->is_object()) {
        for (const auto& [model_id, entry] : my_models->items()) {
          // A loaded provider without a models object has every one of our models reported as
          // missing.
          if (!got_models || !member(*got_models, model_id)) missing.push_back(model_id);
        }
      }
      record["missingModels"] = missing;
    }
    out["providers"].push_back(record);
  }
  return out;
}

}  // namespace keyloom::ask
