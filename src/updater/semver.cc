/*
 * Parses semantic versions, writes them and puts them in order. parse_version reads the three
 * numbers with one shared cursor, then splits the remainder into pre-release and build parts,
 * whose identifiers stay strings. Comparison goes from the numbers to the pre-release list and, in
 * compare_versions only, on to the build list; both lists share the same identifier rules. Errors
 * quote the whole input text, so it is handed down to the helpers alongside the part being read.
 */
#include "updater/semver.h"

#include <algorithm>

#include "base/text.h"

namespace keyloom::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Error version_error(std::string_view text, const std::string& reason) {
  return Err("invalid semantic version \"" + std::string(text) + "\": " + reason);
}

// Reads one of major/minor/patch at *pos; stops at the first non-digit.
Result<std::uint64_t> read_number(std::string_view text, std::size_t* pos, const char* what) {
  std::size_t start = *pos;
  std::uint64_t value = 0;
  while (*pos < text.size() && is_digit(text[*pos])) {
    auto digit = static_cast<std::uint64_t>(text[*pos] - '0');
    // Tests before multiplying, so value * 10 + digit cannot wrap: 1844674407370955161 may still
    // take a 5, giving UINT64_MAX, but not a 6.
    if (value > (UINT64_MAX - digit) / 10) {
      return version_error(text, std::string(what) + " version number is too large");
    }
    value = value * 10 + digit;
    ++*pos;
  }
  if (*pos == start) {
    return version_error(text, std::string("expected the ") + what + " version number");
  }
  // A lone "0" is fine; "01" is refused.
  if (*pos - start > 1 && text[start] == '0') {
    return version_error(text, std::string(what) + " version number has a leading zero");
  }
  return value;
}

Status read_identifiers(std::string_view text, std::string_view part, bool pre,
                        std::vector<std::string>* out) {
  const char* what = pre ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    std::size_t dot = part.find('.', start);
    // For the last identifier the count is npos, which takes everything up to the end. An empty
    // part, as in "1.0.0-", still gives one empty identifier and is refused below, as are "a..b"
    // and a trailing dot.
    std::string_view ident = part.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (ident.empty()) {
      return version_error(text, std::string("empty ") + what + " identifier");
    }
    if (!std::all_of(ident.begin(), ident.end(), is_ident_char)) {
      return version_error(text, std::string("invalid character in ") + what + " identifier \"" +
                                     std::string(ident) + "\"");
    }
    // Applies to pre-release identifiers only: "-01" is refused, while "-0a" and the build
    // metadata "+01" are accepted.
    if (pre && ident.size() > 1 && ident[0] == '0' && all_digits(ident)) {
      return version_error(
          text, "numeric pre-release identifier \"" + std::string(ident) + "\" has a leading zero");
    }
    out->emplace_back(ident);
    if (dot == std::string_view::npos) return OkStatus();
    start = dot + 1;
  }
}

std::string_view without_leading_zeros(std::string_view s) {
  std::size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  // The loop leaves the last character alone, so "000" becomes "0" and not an empty string.
  return s.substr(i);
}

int sign(int v) { return (v > 0) - (v < 0); }

// One identifier against another: numeric ones by value, alphanumeric ones by
// their bytes, numeric below alphanumeric. Digit strings are compared without
// converting, so no identifier is too long to order; equal values written with
// different leading zeros (allowed in build metadata) fall back to their bytes.
int compare_identifier(std::string_view a, std::string_view b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    std::string_view a1 = without_leading_zeros(a), b1 = without_leading_zeros(b);
    // Without leading zeros the longer digit string is the larger number, so "9" ranks below "10";
    // at equal length the byte order is the numeric order.
    if (a1.size() != b1.size()) return a1.size() < b1.size() ? -1 : 1;
    if (int c = a1.compare(b1); c != 0) return sign(c);
    return sign(a.compare(b));
  }
  if (an != bn) return an ? -1 : 1;
  return sign(a.compare(b));
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // All shared positions were equal, so the longer list wins: "alpha" ranks below "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Compares instead of subtracting, because an unsigned 64-bit difference would wrap and not fit an
// int.
int compare_numbers(std::uint64_t a, std::uint64_t b) { return (a > b) - (a < b); }

}  // namespace

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre, ".");
  if (!build.empty()) out += "+" + join(build, ".");
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return version_error(text, "empty text");
  Version v;
  std::size_t pos = 0;
  // Runs parallel to names, so that one loop can fill the fields and word the errors.
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') {
        return version_error(
            text, std::string("expected \".\" before the ") + names[i] + " version number");
      }
      ++pos;
    }
    auto n = read_number(text, &pos, names[i]);
    TRY(n);
    *fields[i] = *n;
  }
  std::string_view rest = text.substr(pos);
  std::size_t plus = rest.find('+');
  // The build part is split off first because it may itself hold hyphens: "1.2.3+a-b" has no
  // pre-release. Without a plus sign this is the whole remainder.
  std::string_view before_build = rest.substr(0, plus);
  if (!before_build.empty()) {
    if (before_build[0] != '-') {
      return version_error(text, "unexpected character after the patch version number");
    }
    TRY(read_identifiers(text, before_build.substr(1), true, &v.pre));
  }
  if (plus != std::string_view::npos) {
    TRY(read_identifiers(text, rest.substr(plus + 1), false, &v.build));
  }
  return v;
}

int compare_precedence(const Version& a, const Version& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  // A version with a pre-release ranks below the same version without one.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  return compare_lists(a.pre, b.pre);
}

int compare_versions(const Version& a, const Version& b) {
  if (int c = compare_precedence(a, b)) return c;
  // Here an empty list does rank lowest: 1.0.0 is below 1.0.0+1, the reverse of the pre-release
  // rule.
  return compare_lists(a.build, b.build);
}

std::string_view strip_leading_v(std::string_view text) {
  // Only the lower-case letter is dropped: "vv1.2.3" becomes "1.2.3", "V1.2.3" stays as it is, and
  // "v" alone becomes empty text, which parse_version refuses.
  std::size_t i = 0;
  while (i < text.size() && text[i] == 'v') ++i;
  return text.substr(i);
}

}  // namespace keyloom::updater
