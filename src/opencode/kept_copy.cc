#include "opencode/kept_copy.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/path_text.h"
#include "opencode/document.h"
#include "opencode/jsonc.h"
#include "opencode/lumox_names.h"
#include "opencode/make_backup.h"
#include "opencode/prune_backups.h"
#include "opencode/replace_file.h"
#include "opencode/slots.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

constexpr std::size_t kMaxNotCarried = 30;

bool blank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

struct Span {
  std::size_t at = 0;
  std::size_t size = 0;
};

struct Missing {
  std::size_t depth;
  std::string name;
};

void collect_missing(const Document& old_doc, const Document& new_doc, const std::string& prefix,
                     std::size_t depth, std::vector<Missing>& out) {
  for (auto it = old_doc.begin(); it != old_doc.end(); ++it) {
    const std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
    auto found = new_doc.find(it.key());
    if (found == new_doc.end()) {
      out.push_back({depth, name});
    } else if (it->is_object() && found->is_object()) {
      collect_missing(*it, *found, name, depth + 1, out);
    }
  }
}

// Where the three keys' and the model's values stand in the built text, in
// text order (the slots' providers, then the top-level "model"). Written
// JSON holds a member name followed by a text value only where such a
// member is, and the template has exactly these four of those names.
std::optional<std::array<Span, 4>> value_spans(const BuiltConfig& built) {
  std::array<Span, 4> spans;
  std::size_t from = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const bool is_model = i == slots().size();
    const Document* value = lookup(
        built.doc, is_model ? std::string("/model") : api_key_pointer(slots()[i].provider_id));
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string token = value->dump(-1, ' ', /*ensure_ascii=*/false);
    const std::string needle = std::string(is_model ? "\"model\": " : "\"apiKey\": ") + token;
    const std::size_t at = built.text.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    spans[i] = {at + needle.size() - token.size(), token.size()};
    from = at + needle.size();
  }
  return spans;
}

// Whether the old bytes are the built text with other JSON texts in the four
// places a write changes. Then they are what Keyloom wrote for other keys
// or another model, and the old file need not be read as a document: this
// is the common case, and reading it costs more than the rest of a write.
// Anything else (or a built text of another shape) answers false, and the
// caller compares documents.
bool same_but_for_texts(std::string_view old_bytes, const BuiltConfig& built) {
  const std::optional<std::array<Span, 4>> spans = value_spans(built);
  if (!spans) return false;
  std::size_t old_at = 0, built_at = 0;
  for (const Span& span : *spans) {
    const std::string_view between = built.text.substr(built_at, span.at - built_at);
    if (old_bytes.substr(old_at, between.size()) != between) return false;
    old_at += between.size();
    built_at = span.at + span.size;
    // The old text value: up to its first quote that no backslash escapes.
    if (old_at >= old_bytes.size() || old_bytes[old_at] != '"') return false;
    std::size_t end = old_at + 1;
    while (end < old_bytes.size() && old_bytes[end] != '"') end += old_bytes[end] == '\\' ? 2 : 1;
    if (end >= old_bytes.size()) return false;
    // Strictly a JSON text (escapes, control characters, UTF-8), as reading
    // the whole file would have found it.
    const std::optional<Document> text = parse_strict(old_bytes.substr(old_at, end + 1 - old_at));
    if (!text || !text->is_string()) return false;
    old_at = end + 1;
  }
  return old_bytes.substr(old_at) == built.text.substr(built_at);
}

}  // namespace

std::error_code kept_copies(FileSystem& fs, const path& config_file, std::vector<DirEntry>* out) {
  return family_entries(fs, config_file, kKeptSuffix, out);
}

Result<path> keep_copy(const Context& ctx, const path& config_file, std::string_view bytes) {
  std::vector<DirEntry> existing;
  if (!kept_copies(ctx.fs, config_file, &existing)) {
    for (const DirEntry& entry : existing) {
      // Anything longer cannot be the same bytes; so this read is bounded too.
      std::string other;
      if (!ctx.fs.read_small_file(entry.path, bytes.size(), &other) && other == bytes) {
        return entry.path;
      }
    }
  }
  const auto candidate = [&](std::uint64_t counter) {
    path p = config_file;
    p.replace_filename(family_name(config_file, backup_stamp(ctx.env), counter, kKeptSuffix));
    return p;
  };
  return write_new_file(ctx, candidate, bytes);
}

void prune_kept_copies(const Context& ctx, const path& config_file,
                       const std::vector<path>& spared) {
  prune_family(ctx, config_file, {kKeptSuffix, kKeptCopiesKept, true}, spared);
}

bool holds_own_settings(std::string_view old_bytes, const BuiltConfig& built) {
  // A byte-order mark is no setting: the same file saved by Notepad is still Keyloom's.
  old_bytes = without_byte_order_mark(old_bytes);
  if (blank(old_bytes)) return false;
  if (same_but_for_texts(old_bytes, built)) return false;
  std::optional<Document> old_doc = parse_strict(old_bytes);
  if (!old_doc || !old_doc->is_object()) return true;
  // The old file is Keyloom's when it equals the template with its own keys
  // and model put in. Putting `built`'s keys and model into the old document
  // instead compares the same thing, without a second copy of the template.
  // A key or model that is missing or no text already differs from anything
  // Keyloom writes.
  for (const Slot& slot : slots()) {
    Document* key = lookup(*old_doc, api_key_pointer(slot.provider_id));
    const Document* built_key = lookup(built.doc, api_key_pointer(slot.provider_id));
    if (key == nullptr || !key->is_string() || built_key == nullptr) return true;
    *key = *built_key;
  }
  Document* model = lookup(*old_doc, "/model");
  const Document* built_model = lookup(built.doc, "/model");
  if (model == nullptr || !model->is_string() || built_model == nullptr) return true;
  *model = *built_model;
  // Member order counts too: it is part of the layout Keyloom writes.
  return *old_doc != built.doc;
}

std::vector<std::string> members_not_carried(std::string_view old_bytes,
                                             std::string_view new_bytes) {
  std::vector<std::string> out;
  std::optional<Document> old_doc = parse_jsonc(old_bytes);
  std::optional<Document> new_doc = parse_jsonc(new_bytes);
  if (!old_doc || !new_doc || !old_doc->is_object() || !new_doc->is_object()) return out;
  std::vector<Missing> missing;
  collect_missing(*old_doc, *new_doc, "", 0, missing);
  // Top-level members first, then providers, then what lies deeper.
  std::stable_sort(missing.begin(), missing.end(),
                   [](const Missing& a, const Missing& b) { return a.depth < b.depth; });
  for (const Missing& m : missing) {
    if (out.size() == kMaxNotCarried) {
      out.push_back("…");
      break;
    }
    out.push_back(m.name);
  }
  return out;
}

Result<OwnSettings> keep_own_settings(const Context& ctx, const path& config_file,
                                      std::string_view old_bytes, std::string_view new_bytes,
                                      const BuiltConfig& built) {
  OwnSettings own;
  if (!holds_own_settings(old_bytes, built)) return own;
  own.not_carried = members_not_carried(old_bytes, new_bytes);
  TRY_ASSIGN(path kept, keep_copy(ctx, config_file, old_bytes));
  own.kept_copy = std::move(kept);
  return own;
}

}  // namespace keyloom::opencode
