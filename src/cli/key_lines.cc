#include "cli/key_lines.h"

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "cli/messages.h"
#include "opencode/document.h"
#include "opencode/key_rule.h"
#include "opencode/slots.h"

namespace keyloom::cli {

namespace {

bool is_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string slot_id_list() {
  std::vector<std::string> ids;
  for (const opencode::Slot& slot : opencode::slots()) ids.emplace_back(slot.id);
  return list_names(ids);
}

const opencode::Slot* find_slot(std::string_view id) {
  for (const auto& slot : opencode::slots()) {
    if (slot.id == id) return &slot;
  }
  return nullptr;
}

// UTF-16, as "Out-File" and Notepad's "Unicode" write it: a byte-order mark,
// or the NUL byte every ASCII character then has beside it.
bool looks_like_utf16(std::string_view input) {
  if (input.substr(0, 2) == "\xFF\xFE" || input.substr(0, 2) == "\xFE\xFF") return true;
  return input.size() >= 2 && (input[0] == '\0' || input[1] == '\0');
}

}  // namespace

KeyLines parse_key_lines(std::string_view input) {
  KeyLines out;
  if (looks_like_utf16(input)) {
    out.unreadable = true;
    out.problems.push_back(stdin_is_utf16());
    return out;
  }
  // Notepad starts a UTF-8 file with a byte-order mark.
  input = opencode::without_byte_order_mark(input);
  std::size_t line_number = 0;
  while (!input.empty()) {
    ++line_number;
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) continue;

    const std::string where = stdin_line(line_number);
    std::size_t eq = line.find('=');
    // "openai = KEY" reads like "openai=KEY": blanks around the slot's name go.
    std::string_view name = eq == std::string_view::npos ? line : line.substr(0, eq);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    const opencode::Slot* slot = eq == std::string_view::npos ? nullptr : find_slot(name);
    if (slot == nullptr) {
      out.unreadable = true;
      out.problems.push_back(line_not_understood(where, slot_id_list()));
      continue;
    }
    std::string_view text = line.substr(eq + 1);
    // "slot=-" clears the slot, like "-" at the prompt; so does "slot=".
    if (opencode::trim_white_space(text) == "-") text = {};
    if (!out.keys.emplace(std::string(slot->id), std::string(text)).second) {
      out.unreadable = true;
      out.problems.push_back(slot_given_twice(where, slot->id));
      continue;
    }
    if (auto outcome = opencode::check_key(slot->label, text); outcome.is_error()) {
      out.problems.push_back(line_problem(where, outcome.text));
    }
  }
  return out;
}

}  // namespace keyloom::cli
