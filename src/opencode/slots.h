// The three provider slots. Their order is the order of the form, of key
// checking and of every list the engine returns.
#pragma once

#include <array>
#include <string_view>

namespace keyloom::opencode {

struct Slot {
  std::string_view id;           // the page's name for the slot
  std::string_view provider_id;  // the member under "provider" in the document
  std::string_view label;        // the slot's human name
};

inline constexpr std::array<Slot, 3> kSlots{{
    {"gemini", "lumox-gemini", "Gemini"},
    {"openai", "lumox-openai", "ChatGPT"},
    {"claude", "lumox-claude", "Claude"},
}};

inline constexpr const std::array<Slot, 3>& slots() { return kSlots; }

}  // namespace keyloom::opencode
