// The strict JSON reader on any bytes: never a crash; what it accepts reads
// back to the same document from the library's own writing of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opencode/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom::opencode;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<Document> doc = parse_strict(bytes);
  if (!doc) return 0;
  const std::optional<Document> again = parse_strict(doc->dump());
  if (!again || *again != *doc) std::abort();
  return 0;
}
