// The key rule on any text: never a crash, and a key it accepts is the
// trimmed input and passes the rule again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opencode/key_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom::opencode;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KeyOutcome outcome = check_key("Gemini", text);
  if (outcome.is_key()) {
    if (outcome.text != trim_white_space(text)) std::abort();
    const KeyOutcome again = check_key("Gemini", outcome.text);
    if (!again.is_key() || again.text != outcome.text) std::abort();
  }
  if (outcome.is_empty() && !trim_white_space(text).empty()) std::abort();
  return 0;
}
