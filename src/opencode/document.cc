#include "opencode/document.h"

#include <cstdio>
#include <cstdlib>

namespace keyloom::opencode {

void internal_fault(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::optional<Document> parse_strict(std::string_view bytes) {
  // The parser would skip a leading byte-order mark; strict JSON has none.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The parser also takes a NUL byte for the end of the input, so "{}\0junk"
  // would pass. No JSON text holds a raw NUL, in strings or outside them.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  // The parser keeps its own stack of open values, so deep nesting costs
  // heap, not call depth.
  Document doc = Document::parse(bytes.begin(), bytes.end(), /*cb=*/nullptr,
                                 /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

std::string serialize(const Document& doc) {
  try {
    // Strict UTF-8 handling: every text in a document comes from the
    // template or from a key that passed the key rule.
    std::string text = doc.dump(2, ' ', /*ensure_ascii=*/false);
    text += '\n';
    return text;
  } catch (const nlohmann::json::exception&) {
    internal_fault("JSON 可以序列化");
  }
}

namespace {

template <class Doc>
Doc* find(Doc& doc, const std::string& pointer) {
  try {
    const Document::json_pointer ptr(pointer);
    if (!doc.contains(ptr)) return nullptr;
    return &doc.at(ptr);
  } catch (const nlohmann::json::exception&) {
    // A malformed pointer, or an array index out of any range.
    return nullptr;
  }
}

}  // namespace

const Document* lookup(const Document& doc, const std::string& pointer) {
  return find(doc, pointer);
}

Document* lookup(Document& doc, const std::string& pointer) { return find(doc, pointer); }

std::string models_pointer(std::string_view provider_id) {
  return "/provider/" + std::string(provider_id) + "/models";
}

std::string api_key_pointer(std::string_view provider_id) {
  return "/provider/" + std::string(provider_id) + "/options/apiKey";
}

std::string model_name_pointer(std::string_view provider_id, std::string_view model_id) {
  return "/provider/" + std::string(provider_id) + "/models/" + std::string(model_id) + "/name";
}

}  // namespace keyloom::opencode
