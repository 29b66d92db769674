/*
 * Expands references in two passes: the first replaces variable references, and the second walks
 * that result and replaces file references. Each pass copies the stretch before a reference, adds
 * the replacement and goes on after the closing brace, so it does not search its own insertions.
 * Both fail once a count or size limit is passed, and the second also when a file cannot be read.
 */
#include "opencode/config_references.h"

#include <cstdio>

#include "base/path_text.h"
#include "base/utf8.h"
#include "opencode/jsonc.h"
#include "opencode/messages.h"
#include "platform/files/file_system.h"
#include "platform/files/utf8_path.h"

namespace keyloom::opencode {
namespace {

constexpr std::string_view kEnv = "{env:";
constexpr std::string_view kFile = "{file:";

// The end of a reference opened at `at` (the index of its "}"), or npos when
// the name is empty or never closed.
std::size_t reference_end(std::string_view text, std::size_t at, std::size_t open) {
  // The first closing brace ends the name: for "{env:A}" with `at` 0 and `open` 5 it is found at
  // 6.
  const std::size_t close = text.find('}', at + open);
  if (close == std::string_view::npos || close == at + open) return std::string_view::npos;
  return close;
}

// As JSON.stringify writes the inside of a string.
void append_json_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass the test below
    // 0x20; as unsigned it is copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", u);
          out += esc;
        } else {
          out += c;
        }
    }
  }
}

// Values go in raw, so one can supply any piece of JSON, such as a number or an object, and not
// just string content.
Result<std::string> resolve_env(const Context& ctx, std::string_view text) {
  std::string out;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(kEnv, pos);
    const std::size_t end =
        at == std::string_view::npos ? at : reference_end(text, at, kEnv.size());
    if (end == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    // 64 references pass and the 65th fails; unset variables count too.
    if (++count > kMaxReferences) return Err(too_many_references(kMaxReferences));
    out.append(text.substr(pos, at - pos));
    const std::string name(text.substr(at + kEnv.size(), end - at - kEnv.size()));
    if (std::optional<Environment::NativeString> value = ctx.env.variable(name)) {
      out += native_string_text(*value);
    }
    if (out.size() > kMaxResolvedBytes) return Err(references_too_large());
    pos = end + 1;
  }
}

// What JavaScript's String.prototype.trim() takes off: its white space and
// line terminators, the byte-order mark among them (but not U+0085, which
// the key rule's white space has).
bool is_js_white_space(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string_view js_trim(std::string_view text) { return trim_utf8(text, is_js_white_space); }

// Whether the line holding `at` starts, blanks aside, with "//".
bool in_line_comment(std::string_view text, std::size_t at) {
  std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view before = text.substr(start, at - start);
  while (!before.empty() &&
         (before.front() == ' ' || before.front() == '\t' || before.front() == '\r' ||
          before.front() == '\v' || before.front() == '\f')) {
    before.remove_prefix(1);
  }
  // Only a "//" that opens the line counts: in `"a": 1, // {file:x}` the reference is still
  // resolved.
  return before.substr(0, 2) == "//";
}

}  // namespace

// False means resolve_references would return the text unchanged; true may still be an opener that
// is never closed.
bool has_references(std::string_view text) {
  return text.find(kEnv) != std::string_view::npos || text.find(kFile) != std::string_view::npos;
}

bool is_reference(std::string_view text) {
  for (std::string_view open : {kEnv, kFile}) {
    // The first closing brace has to be the last character, so "{env:A}{env:B}" is refused: its
    // first brace is at 6, not 13.
    if (text.substr(0, open.size()) == open &&
        reference_end(text, 0, open.size()) == text.size() - 1) {
      return true;
    }
  }
  return false;
}

Result<std::string> resolve_references(const Context& ctx, std::string_view text,
                                       const std::filesystem::path& base_dir,
                                       const std::filesystem::path& home) {
  // Variables go first so that they can build a path: with DIR set to /k, "{file:{env:DIR}/a}"
  // becomes "{file:/k/a}".
  TRY_ASSIGN(const std::string expanded, resolve_env(ctx, text));
  std::string out;
  std::size_t count = 0;
  std::size_t pos = 0;
  const std::string_view view(expanded);
  while (true) {
    const std::size_t at = view.find(kFile, pos);
    const std::size_t end =
        at == std::string_view::npos ? at : reference_end(view, at, kFile.size());
    if (end == std::string_view::npos) {
      out.append(view.substr(pos));
      return out;
    }
    out.append(view.substr(pos, at - pos));
    // Moved before the comment test, as the `continue` would otherwise find the same reference
    // again forever.
    pos = end + 1;
    // Left as written, neither counted nor read, so a commented-out reference to a missing file is
    // no error.
    if (in_line_comment(view, at)) {
      out.append(view.substr(at, pos - at));
      continue;
    }
    if (++count > kMaxReferences) return Err(too_many_references(kMaxReferences));
    const std::string_view name = view.substr(at + kFile.size(), end - at - kFile.size());
    std::filesystem::path file;
    if (name.substr(0, 2) == "~/") {
      file = home / path_from_utf8(name.substr(2));
    } else {
      file = path_from_utf8(name);
      if (file.is_relative()) file = base_dir / file;
    }
    std::string bytes;
    if (std::error_code ec = ctx.fs.read_small_file(file, kMaxLayerBytes, &bytes)) {
      const std::string shown = path_text(file);
      if (is_not_found(ec)) return Err(referenced_file_missing(shown));
      if (ec == std::errc::file_too_large) return Err(referenced_file_too_large(shown));
      if (ec == std::errc::not_supported) return Err(reference_not_a_file(file));
      return Err(referenced_file_unreadable(shown, error_text(ec)));
    }
    // Trimming comes before escaping, or a final newline would become the two characters \n and
    // stay: a file holding a"b and a newline gives a\"b.
    append_json_escaped(out, js_trim(bytes));
    if (out.size() > kMaxResolvedBytes) return Err(references_too_large());
  }
}

}  // namespace keyloom::opencode
