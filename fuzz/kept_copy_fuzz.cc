// Telling Keyloom's own old file from the user's, on any bytes and on
// Keyloom's file with any bytes spliced in: never a crash, and the answer
// that reads the text alone where it can is always the answer of comparing
// whole documents (written out here the plain way).
//
// Input: either the old bytes as they are, or "!" then two bytes of offset,
// one byte of length and the bytes to put in place of that stretch of
// Keyloom's own file (so most inputs are nearly Keyloom's file).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "opencode/document.h"
#include "opencode/kept_copy.h"
#include "opencode/slots.h"
#include "opencode/template.h"

namespace {

using namespace keyloom::opencode;

bool by_documents(std::string_view old_bytes) {
  // Notepad's byte-order mark is no setting of the user's.
  old_bytes = without_byte_order_mark(old_bytes);
  if (old_bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
  std::optional<Document> old_doc = parse_strict(old_bytes);
  if (!old_doc || !old_doc->is_object()) return true;
  Document written = builtin_template();
  for (const Slot& slot : slots()) {
    const Document* key = lookup(*old_doc, api_key_pointer(slot.provider_id));
    if (key != nullptr && key->is_string())
      *lookup(written, api_key_pointer(slot.provider_id)) = *key;
  }
  const Document* model = lookup(*old_doc, "/model");
  if (model != nullptr && model->is_string()) written["model"] = *model;
  return *old_doc != written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Document tmpl = builtin_template();
  static const Document other = [] {
    Document doc = builtin_template();
    *lookup(doc, api_key_pointer("lumox-openai")) = "sk-\"quoted\\key";
    doc["model"] = "lumox-openai/gpt-6.3-astra";
    return doc;
  }();
  static const std::string other_text = serialize(other);

  std::string old(reinterpret_cast<const char*>(data), size);
  if (size >= 4 && data[0] == '!') {
    std::string keyloom = serialize(tmpl);
    const std::size_t at = (data[1] | data[2] << 8) % (keyloom.size() + 1);
    const std::size_t cut = std::min<std::size_t>(data[3], keyloom.size() - at);
    old = keyloom.replace(at, cut, reinterpret_cast<const char*>(data + 4), size - 4);
  }
  const bool expected = by_documents(old);
  if (holds_own_settings(old, BuiltConfig{tmpl, template_text()}) != expected) std::abort();
  if (holds_own_settings(old, BuiltConfig{other, other_text}) != expected) std::abort();
  return 0;
}
