/*
 * Checks what summarize reports about a server's answer, given the configuration Keyloom wrote and
 * the keys it saved. A helper builds an answer in which everything matches, and the tests spoil
 * one detail at a time or hand in an answer that holds just an error. One test looks up single
 * fields of the result, the other searches the whole dumped result for keys.
 */
#include "ask/answer_summary.h"

#include <gtest/gtest.h>

namespace keyloom::ask {
namespace {

// Serves both as what Keyloom wrote and, in answer(), as the configuration the server reports, so
// without an edit the two agree.
const Json kOurs = Json::parse(R"({
  "model": "lumox-gemini/gem-a",
  "provider": {
    "lumox-gemini": {"npm": "@ai-sdk/google",
                     "options": {"baseURL": "https://relay.example/v1beta", "apiKey": "sk-gem-1111"},
                     "models": {"gem-a": {}, "gem-b": {}}},
    "lumox-openai": {"npm": "@ai-sdk/openai",
                     "options": {"baseURL": "https://relay.example/v1", "apiKey": "{env:NO_KEY}"},
                     "models": {"gpt-a": {}}}
  }
})");

// Only lumox-gemini has a saved key. That makes it index 0 in the summary's providers and leaves
// no index 1, which the case about a provider that is not judged relies on.
const std::map<std::string, std::string> kSaved{{"lumox-gemini", "sk-gem-1111"}};

// OpenCode 1's answer when it uses everything Keyloom wrote, changed by `edit`.
ServerAnswer answer(const std::function<void(ServerAnswer&)>& edit = {}) {
  ServerAnswer a;
  a.started = true;
  a.config = kOurs;
  // The cases edit these agents by index: 0 is hidden, 1 is the first visible primary. Reordering
  // them would change what the cases test.
  a.agents = Json::parse(R"([{"name": "plan", "mode": "primary", "hidden": true},
                             {"name": "build", "mode": "primary"},
                             {"name": "general", "mode": "subagent"}])");
  a.providers = Json::parse(R"({"providers": [{"id": "lumox-gemini",
      "options": {"baseURL": "https://relay.example/v1beta", "apiKey": "sk-gem-1111"},
      "models": {"gem-a": {}, "gem-b": {}}}]})");
  // Runs last, so an edit can replace anything set above.
  if (edit) edit(a);
  return a;
}

// Each case makes at most one change to the matching answer and compares one field, found by its
// JSON pointer.
TEST(AnswerSummaryTest, ReadsWhatOpenCodeUses) {
  struct Case {
    const char* name;
    std::function<void(ServerAnswer&)> edit;
    const char* pointer;
    Json expected;
  } cases[] = {
      {"the model in effect", {}, "/model", "lumox-gemini/gem-a"},
      {"Keyloom's model is listed", {}, "/modelListed", true},
      {"no default_agent problem", {}, "/defaultAgent", nullptr},
      {"a #variant suffix is the same model",
       [](ServerAnswer& a) { a.config["model"] = "lumox-gemini/gem-a#high"; }, "/model",
       "lumox-gemini/gem-a"},
      {"the first primary agent that is not hidden decides",
       [](ServerAnswer& a) {
         // Agent 1 is visible and primary, so its own model x/y wins over the top-level
         // lumox-gemini/gem-a.
         a.agents[1]["model"] = {{"providerID", "x"}, {"modelID", "y"}};
       },
       "/model", "x/y"},
      {"a hidden agent's model does not count",
       [](ServerAnswer& a) {
         // Agent 0 comes first but is hidden, so the top-level model stays in effect.
         a.agents[0]["model"] = {{"providerID", "x"}, {"modelID", "y"}};
       },
       "/model", "lumox-gemini/gem-a"},
      {"default_agent names an agent with a model",
       [](ServerAnswer& a) {
         // The new agent goes to the end of the list, behind "build"; getting p/m shows that
         // default_agent beats list order.
         a.config["default_agent"] = "review";
         a.agents.push_back({{"name", "review"},
                             {"mode", "primary"},
                             {"model", {{"providerID", "p"}, {"modelID", "m"}}}});
       },
       "/model", "p/m"},
      {"default_agent names a subagent",
       [](ServerAnswer& a) { a.config["default_agent"] = "general"; }, "/defaultAgent/problem",
       "subagent"},
      {"default_agent names a hidden agent",
       [](ServerAnswer& a) { a.config["default_agent"] = "plan"; }, "/defaultAgent/problem",
       "hidden"},
      {"default_agent names no agent",
       [](ServerAnswer& a) { a.config["default_agent"] = "nobody"; }, "/defaultAgent/problem",
       "unknown"},
      {"a whitelist took the model out",
       [](ServerAnswer& a) { a.providers["providers"][0]["models"].erase("gem-a"); },
       "/modelListed", false},
      {"the missing model is named",
       [](ServerAnswer& a) { a.providers["providers"][0]["models"].erase("gem-a"); },
       "/providers/0/missingModels", Json::array({"gem-a"})},
      {"a provider without a saved key is not judged", {}, "/providers/1", nullptr},
      {"the same key", {}, "/providers/0/sameKey", true},
      {"another key",
       [](ServerAnswer& a) { a.providers["providers"][0]["options"]["apiKey"] = "sk-gem-2222"; },
       "/providers/0/sameKey", false},
      {"another base URL",
       [](ServerAnswer& a) { a.providers["providers"][0]["options"]["baseURL"] = "https://proxy"; },
       "/providers/0/baseURL", "https://proxy"},
      {"a provider hidden", [](ServerAnswer& a) { a.providers["providers"] = Json::array(); },
       "/providers/0/loaded", false},
  };
  for (const auto& c : cases) {
    const Json got = summarize(answer(c.edit), kOurs, kSaved);
    const Json::json_pointer at(c.pointer);
    // A missing field reads as null, so a case expecting nullptr passes whether the field is
    // absent or null.
    EXPECT_EQ(got.contains(at) ? got[at] : Json(nullptr), c.expected)
        << c.name << ": " << got.dump();
  }
}

TEST(AnswerSummaryTest, NeverCopiesAKeyOut) {
  // Three ways a key could slip out: a provider loaded with the user's own key, an error quoting
  // the user's file, and an error quoting the key Keyloom saved.
  ServerAnswer mismatched = answer([](ServerAnswer& a) {
    a.providers["providers"][0]["options"]["apiKey"] = "sk-user-own-9999";
  });
  ServerAnswer refused;
  refused.error =
      "Error: Config file at /p/opencode.json is not valid JSON(C):\n--- JSONC Input ---\n"
      "{\"apiKey\": \"sk-user-own-9999\"\n--- End ---";
  ServerAnswer refused_with_ours;
  refused_with_ours.error = "ConfigInvalidError: apiKey sk-gem-1111 is not a text";
  for (const ServerAnswer* a : {&mismatched, &refused, &refused_with_ours}) {
    const std::string text = summarize(*a, kOurs, kSaved).dump();
    // Searching the whole dump covers every field, including ones added to the summary later.
    EXPECT_EQ(text.find("sk-gem-1111"), std::string::npos) << text;
    EXPECT_EQ(text.find("sk-user-own-9999"), std::string::npos) << text;
  }
  // The error is still reported, but cut before the colon and line break that lead into the quoted
  // file text.
  EXPECT_EQ(summarize(refused, kOurs, kSaved)["error"],
            "Error: Config file at /p/opencode.json is not valid JSON(C)");
}

}  // namespace
}  // namespace keyloom::ask
