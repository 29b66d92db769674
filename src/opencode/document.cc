#include "opencode/document.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "opencode/messages.h"

namespace keyloom::opencode {

void internal_fault(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

namespace {

using Members = std::vector<std::pair<std::string, Document>>;

// Positions of an object's members, found by name: open addressing over the
// positions themselves, so no name is copied or allocated for the index.
class MemberIndex {
 public:
  const std::size_t* find(const Members& members, std::string_view name) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash(name) & mask(); slots_[i] != kEmpty; i = (i + 1) & mask()) {
      if (members[slots_[i]].first == name) return &slots_[i];
    }
    return nullptr;
  }

  // `at` must be a member whose name is not in the index yet.
  void add(const Members& members, std::size_t at) {
    if ((count_ + 1) * 2 > slots_.size()) grow(members);
    insert(members, at);
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  static std::size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  std::size_t mask() const { return slots_.size() - 1; }

  void insert(const Members& members, std::size_t at) {
    std::size_t i = hash(members[at].first) & mask();
    while (slots_[i] != kEmpty) i = (i + 1) & mask();
    slots_[i] = at;
    ++count_;
  }

  void grow(const Members& members) {
    std::vector<std::size_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, kEmpty);
    count_ = 0;
    for (std::size_t at : old) {
      if (at != kEmpty) insert(members, at);
    }
  }

  std::vector<std::size_t> slots_;
  std::size_t count_ = 0;
};

// Builds a Document from the parser's events in time linear in the input.
// Document objects keep member order in a vector and find a member by a
// linear search, so letting the parser insert each member (and regrow the
// vector, which copies whole subtrees because a pair with a const key cannot
// be moved) makes reading quadratic in the number of members. Members are
// gathered in a movable vector first, duplicates found through an index, and
// the finished object is filled in one pass into reserved room.
// (Its destructor may throw only as any Document's does: nlohmann::json
// allocates a work list to free deep trees without recursion.)
class LinearBuilder {  // NOLINT(bugprone-exception-escape)
 public:
  using number_integer_t = Document::number_integer_t;
  using number_unsigned_t = Document::number_unsigned_t;
  using number_float_t = Document::number_float_t;
  using string_t = Document::string_t;
  using binary_t = Document::binary_t;

  bool null() { return put(Document(nullptr)); }
  bool boolean(bool v) { return put(Document(v)); }
  bool number_integer(number_integer_t v) { return put(Document(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Document(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Document(v)); }
  bool string(string_t& v) { return put(Document(std::move(v))); }
  bool binary(binary_t&) { return false; }  // never produced by the JSON reader

  bool start_object(std::size_t) {
    if (depth_ == kMaxNesting) return too_deep();
    open(Frame::kObject);
    return true;
  }
  bool key(string_t& k) {
    top().key = std::move(k);
    return true;
  }
  bool end_object() { return finish(); }
  bool start_array(std::size_t) {
    if (depth_ == kMaxNesting) return too_deep();
    open(Frame::kArray);
    return true;
  }
  bool end_array() { return finish(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  Document take() { return std::move(root_); }
  bool was_too_deep() const { return too_deep_; }

 private:
  // Past this many members an object gets a hash index; below it a scan of
  // the few members is cheaper than hashing.
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    enum Kind { kObject, kArray };
    explicit Frame(Kind k) : kind(k) {}
    Kind kind;
    std::string key;             // objects: the pending member
    Members members;             // objects
    MemberIndex index;           // objects past kIndexFrom
    Document::array_t elements;  // arrays
  };

  // A finished frame stays in `stack_`, emptied, and the next value opened
  // at its depth takes it over with the room its vectors already have: a
  // document of many small objects does not allocate and free a frame each.
  void open(Frame::Kind kind) {
    if (depth_ == stack_.size()) {
      stack_.emplace_back(kind);
    } else {
      stack_[depth_].kind = kind;
    }
    ++depth_;
  }

  Frame& top() { return stack_[depth_ - 1]; }

  // Stops the parser at once: its own stack and these frames would grow with
  // every level of a "[[[[..." file, some hundred bytes for each byte read.
  bool too_deep() {
    too_deep_ = true;
    return false;
  }

  bool put(Document value) {
    if (depth_ == 0) {
      root_ = std::move(value);
      return true;
    }
    Frame& top = this->top();
    if (top.kind == Frame::kArray) {
      top.elements.push_back(std::move(value));
      return true;
    }
    // A repeated name keeps its first place and takes the last value, as
    // the library's own object insertion does.
    if (Document* same = find_member(top)) {
      *same = std::move(value);
      return true;
    }
    top.members.emplace_back(std::move(top.key), std::move(value));
    const std::size_t n = top.members.size();
    if (n == kIndexFrom) {
      for (std::size_t i = 0; i < n; ++i) top.index.add(top.members, i);
    } else if (n > kIndexFrom) {
      top.index.add(top.members, n - 1);
    }
    return true;
  }

  static Document* find_member(Frame& top) {
    if (top.members.size() >= kIndexFrom) {
      const std::size_t* at = top.index.find(top.members, top.key);
      return at == nullptr ? nullptr : &top.members[*at].second;
    }
    for (auto& [name, value] : top.members) {
      if (name == top.key) return &value;
    }
    return nullptr;
  }

  bool finish() {
    // `put` below adds to the frame beneath and leaves this one in place.
    Frame& frame = top();
    --depth_;
    Document value;
    if (frame.kind == Frame::kArray) {
      value = Document(Document::value_t::array);
      value.get_ref<Document::array_t&>() = std::move(frame.elements);
      frame.elements.clear();
    } else {
      value = Document(Document::value_t::object);
      auto& object = value.get_ref<Document::object_t&>();
      object.reserve(frame.members.size());
      // Names are unique here, so the vector is filled directly instead of
      // through the map's searching insert.
      for (auto& [name, member] : frame.members)
        object.emplace_back(std::move(name), std::move(member));
      frame.members.clear();
      frame.index = MemberIndex();
    }
    return put(std::move(value));
  }

  std::vector<Frame> stack_;  // the first `depth_` frames are open
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  Document root_;
};

}  // namespace

std::string_view without_byte_order_mark(std::string_view bytes) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kMark.size()) == kMark) bytes.remove_prefix(kMark.size());
  return bytes;
}

std::optional<Document> parse_strict(std::string_view bytes, bool* too_deep) {
  if (too_deep != nullptr) *too_deep = false;
  // The parser would skip a leading byte-order mark; strict JSON has none.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The parser also takes a NUL byte for the end of the input, so "{}\0junk"
  // would pass. No JSON text holds a raw NUL, in strings or outside them.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  // The parser keeps its own stack of open values and so does the builder,
  // so deep nesting costs heap, not call depth.
  LinearBuilder builder;
  const bool ok = Document::sax_parse(bytes.begin(), bytes.end(), &builder,
                                      Document::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (!ok) {
    if (too_deep != nullptr) *too_deep = builder.was_too_deep();
    return std::nullopt;
  }
  return builder.take();
}

std::string serialize(const Document& doc) {
  try {
    // Strict UTF-8 handling: every text in a document comes from the
    // template or from a key that passed the key rule.
    std::string text = doc.dump(2, ' ', /*ensure_ascii=*/false);
    text += '\n';
    return text;
  } catch (const nlohmann::json::exception&) {
    internal_fault(kFaultSerialises);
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

std::string pointer_token(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string models_pointer(std::string_view provider_id) {
  return "/provider/" + std::string(provider_id) + "/models";
}

std::string api_key_pointer(std::string_view provider_id) {
  return "/provider/" + std::string(provider_id) + "/options/apiKey";
}

std::string model_name_pointer(std::string_view provider_id, std::string_view model_id) {
  return "/provider/" + std::string(provider_id) + "/models/" + std::string(model_id) + "/name";
}

bool nesting_within(const Document& doc, std::size_t levels) {
  struct Frame {
    const Document* value;
    Document::const_iterator next;
  };
  std::vector<Frame> stack;
  if (doc.is_structured()) stack.push_back({&doc, doc.cbegin()});
  while (!stack.empty()) {
    if (stack.size() > levels) return false;
    Frame& top = stack.back();
    if (top.next == top.value->cend()) {
      stack.pop_back();
      continue;
    }
    const Document& child = *top.next;
    ++top.next;
    if (child.is_structured()) stack.push_back({&child, child.cbegin()});
  }
  return true;
}

}  // namespace keyloom::opencode
