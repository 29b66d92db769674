/*
 * Makes JSONC readable by the strict parser: one pass blanks out comments and trailing commas,
 * copies strings untouched and hands the result to parse_strict. Each input byte yields exactly
 * one output byte, so positions in the result match the text passed in. Mistakes other than
 * unended strings or comments and too deep nesting are left for parse_strict to judge.
 */
#include "opencode/jsonc.h"

namespace keyloom::opencode {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Drops the comma before a closing bracket (the last character written other
// than white space; comments are already blanks), when a value comes before
// it: "[,]" and "[1,,]" stay wrong.
void drop_trailing_comma(std::string& out) {
  std::size_t i = out.size();
  while (i > 0 && is_blank(out[i - 1])) --i;
  if (i == 0 || out[i - 1] != ',') return;
  std::size_t before = i - 1;
  while (before > 0 && is_blank(out[before - 1])) --before;
  if (before == 0 || out[before - 1] == ',' || out[before - 1] == '[' || out[before - 1] == '{')
    return;
  // Overwriting rather than erasing keeps the length: "[1, " becomes "[1  " before the "]" is
  // added.
  out[i - 1] = ' ';
}

}  // namespace

std::optional<std::string> strip_jsonc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // A string, escapes included, copied as it is.
      out += c;
      ++i;
      for (;;) {
        if (i >= text.size()) return std::nullopt;
        const char s = text[i++];
        out += s;
        if (s == '"') break;
        if (s == '\\') {
          if (i >= text.size()) return std::nullopt;
          // The byte after a backslash is copied unexamined, so an escaped quote does not end the
          // string.
          out += text[i++];
        }
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') {
        out += ' ';
        ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      for (; i < end + 2; ++i) out += text[i] == '\n' ? '\n' : ' ';
    } else {
      if (c == '{' || c == '[') {
        if (++depth > kMaxJsoncDepth) return std::nullopt;
      } else if (c == '}' || c == ']') {
        // A closer without an opener would otherwise wrap the unsigned depth. Whether the bracket
        // kinds match is not checked here.
        if (depth > 0) --depth;
        drop_trailing_comma(out);
      }
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<Document> parse_jsonc(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::optional<std::string> json = strip_jsonc(bytes);
  if (!json) return std::nullopt;
  return parse_strict(*json);
}

}  // namespace keyloom::opencode
