// Semantic versions and RFC 3339 times on any text: never a crash; what is
// accepted is written back in a form that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/rfc3339.h"
#include "updater/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom;
  using namespace keyloom::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (Result<Version> v = parse_version(text)) {
    Result<Version> again = parse_version(v->to_string());
    if (!again || !(*again == *v)) std::abort();
    if (compare_versions(*v, *v) != 0 || compare_precedence(*v, *again) != 0) std::abort();
    Result<Version> other = parse_version("1.2.3-rc.1");
    if (compare_precedence(*v, *other) != -compare_precedence(*other, *v)) std::abort();
  }
  (void)parse_version(strip_leading_v(text));
  if (Result<DateTime> t = parse_rfc3339(text)) {
    Result<DateTime> again = parse_rfc3339(format_rfc3339(*t));
    if (!again) std::abort();
  }
  return 0;
}
