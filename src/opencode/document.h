// Configuration documents: JSON trees whose objects keep member order,
// read strictly, written in the two-space layout and addressed with JSON
// Pointer texts.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace keyloom::opencode {

using Document = nlohmann::ordered_json;

// Stops the program with a fixed message: for faults that only a broken
// build can cause (the built-in template not parsing, a document not writing).
[[noreturn]] void internal_fault(std::string_view message);

// No configuration comes near this many levels of arrays and objects; a file
// nested deeper is refused rather than read (walking and copying documents
// recurses, and reading one costs memory with every level).
inline constexpr std::size_t kMaxNesting = 128;

// Strict JSON: no comments, no trailing commas, nothing but white space after
// the value, valid UTF-8 only, no byte-order mark, nesting at most
// kMaxNesting levels deep. Nothing when the bytes are not such a text;
// *too_deep then tells whether the nesting was the reason.
std::optional<Document> parse_strict(std::string_view bytes, bool* too_deep = nullptr);

// The bytes after a leading UTF-8 byte-order mark, if they start with one.
// Notepad and PowerShell 5 save files with one; readers of the user's own
// file skip it, and nothing Keyloom writes carries it.
std::string_view without_byte_order_mark(std::string_view bytes);

// Whether no array or object lies deeper than `levels` in the document
// (the document itself is level 1). Walks without recursion, so it is safe
// on any document the parser built.
bool nesting_within(const Document& doc, std::size_t levels);

// Two blanks of indentation per level, one member or element per line,
// non-ASCII as itself, then exactly one line feed.
std::string serialize(const Document& doc);

// The value at a JSON Pointer, or nothing (also for a malformed pointer).
// Never creates members.
const Document* lookup(const Document& doc, const std::string& pointer);
Document* lookup(Document& doc, const std::string& pointer);

// A name as one token of a JSON Pointer ("~" → "~0", "/" → "~1").
std::string pointer_token(std::string_view name);

// The pointer texts the engine uses; ids are put in as they are.
std::string models_pointer(std::string_view provider_id);
std::string api_key_pointer(std::string_view provider_id);
std::string model_name_pointer(std::string_view provider_id, std::string_view model_id);

}  // namespace keyloom::opencode
