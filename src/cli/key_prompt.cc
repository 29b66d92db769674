/*
 * Asks for each slot's key on the terminal without echo and turns the answers into the full set of
 * keys. prompt_keys builds one prompt per slot and gives read_hidden_lines a callback, which has
 * interpret_answer judge each line and then accepts it, asks again or stops. Accepted answers
 * gather in slot order and become the result only if reading finished.
 */
#include "cli/key_prompt.h"

#include <vector>

#include "cli/messages.h"
#include "cli/terminal.h"
#include "opencode/key_rule.h"

namespace keyloom::cli {

std::string key_prompt(std::string_view label, const std::optional<std::string>& saved) {
  if (!saved) return key_prompt_text(label);
  // Saved keys passed the key rule: printable ASCII, at least eight bytes.
  const std::string_view tail =
      std::string_view(*saved).substr(saved->size() > 4 ? saved->size() - 4 : 0);
  // Only the last four characters of a saved key are shown: a 12-character key starts at index 8.
  return key_prompt_text(label, tail);
}

PromptAnswer interpret_answer(std::string_view label, const std::optional<std::string>& saved,
                              std::string_view line) {
  const std::string_view trimmed = opencode::trim_white_space(line);
  // Blanks alone count as nothing typed: they never clear a saved key.
  if (trimmed.empty()) return {PromptAnswer::Kind::kKeep, saved.value_or("")};
  if (trimmed == "-") return {PromptAnswer::Kind::kClear, ""};
  // The line is passed untrimmed, and the text stored is what check_key returns, not what was
  // typed.
  opencode::KeyOutcome outcome = opencode::check_key(label, line);
  if (outcome.is_error()) return {PromptAnswer::Kind::kBad, std::move(outcome.text)};
  return {PromptAnswer::Kind::kKey, std::move(outcome.text)};
}

Result<std::optional<opencode::Keys>> prompt_keys(const opencode::ConfigState& state) {
  std::vector<std::string> prompts;
  for (const auto& slot : state.slots) prompts.push_back(key_prompt(slot.label, slot.saved_key));

  // One entry per accepted line, matched to slots by index at the end, so lines must be accepted
  // in slot order and once per slot.
  std::vector<PromptAnswer> meant;
  int bad_in_a_row = 0;
  auto check = [&](std::size_t index, const std::string& line) -> AnswerVerdict {
    const opencode::SlotState& slot = state.slots[index];
    PromptAnswer answer = interpret_answer(slot.label, slot.saved_key, line);
    if (answer.kind != PromptAnswer::Kind::kBad) {
      bad_in_a_row = 0;
      meant.push_back(std::move(answer));
      return {AnswerVerdict::Kind::kTake, {}};
    }
    // The count starts again after each accepted answer, so the limit applies to bad tries in a
    // row for one slot.
    if (++bad_in_a_row < kKeyTries) return {AnswerVerdict::Kind::kAskAgain, answer.text};
    return {AnswerVerdict::Kind::kStop,
            answer.text + "\n" + too_many_bad_keys(slot.label, kKeyTries)};
  };
  auto answers = read_hidden_lines(prompts, check);
  TRY(answers);
  if (!answers->has_value()) return std::optional<opencode::Keys>();

  opencode::Keys keys;
  // A kept slot carries its saved key and a cleared one an empty string, so each slot gets an
  // entry.
  for (std::size_t i = 0; i < state.slots.size(); ++i) keys[state.slots[i].id] = meant[i].text;
  return std::optional<opencode::Keys>(std::move(keys));
}

}  // namespace keyloom::cli
