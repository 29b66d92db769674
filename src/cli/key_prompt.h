// The questions `apply` asks at a terminal, one hidden prompt per slot. A
// slot that already holds a saved key says so (its last four characters
// only) and keeps it on Enter, so answering nothing never loses a key; "-"
// clears it. Every answer is checked with the key rule as it is given, and a
// malformed one is asked again, a few times at most.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "opencode/engine.h"

namespace keyloom::cli {

// How many malformed answers one slot may get before `apply` gives up.
inline constexpr int kKeyTries = 3;

// "Gemini Key（回车留空）：", or with a saved key
// "Gemini Key（已保存 …3333，回车保留，输入 - 清空）：".
std::string key_prompt(std::string_view label, const std::optional<std::string>& saved);

// What one answer means for its slot.
struct PromptAnswer {
  enum class Kind { kKeep, kClear, kKey, kBad };
  Kind kind = Kind::kKeep;
  std::string text;  // kKeep: the saved key (empty when none); kKey: the key; kBad: the message
};
PromptAnswer interpret_answer(std::string_view label, const std::optional<std::string>& saved,
                              std::string_view line);

// Asks for every slot of `state` in slot order. The keys as `apply_config`
// takes them (a kept key is passed on as it is saved, a cleared slot as
// empty); nullopt when the input ended; an error when a slot got too many
// malformed answers or the terminal failed.
Result<std::optional<opencode::Keys>> prompt_keys(const opencode::ConfigState& state);

}  // namespace keyloom::cli
