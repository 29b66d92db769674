// One small result type: either a value or one human-readable message.
// Every operation that can fail returns it; messages are complete sentences
// meant for the user (the page or the terminal shows them as they are).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace keyloom {

struct Error {
  std::string message;
};

// `E` is Error, or a richer failure with a `message` for callers that tell
// kinds of failure apart (HttpError); `error()` is always the message.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  const E& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

struct Ok {};
using Status = Result<Ok>;

inline Error Err(std::string message) { return Error{std::move(message)}; }
inline Status OkStatus() { return Status(Ok{}); }

}  // namespace keyloom

// Passing a failure on. `TRY(expr)` evaluates a Result once and, when it
// holds an error, returns that error from the enclosing function (which
// returns any Result). `TRY_ASSIGN(decl, expr)` does the same and otherwise
// moves the value into `decl` (`TRY_ASSIGN(auto bytes, read(path));`). Plain
// statements, no compiler extensions, so they build with MSVC too.
#define KEYLOOM_TRY_CONCAT_(a, b) a##b
#define KEYLOOM_TRY_NAME_(line) KEYLOOM_TRY_CONCAT_(keyloom_try_result_, line)

#define TRY(expr)                                                                 \
  do {                                                                            \
    auto&& keyloom_try_result_ = (expr);                                          \
    if (!keyloom_try_result_) return ::keyloom::Err(keyloom_try_result_.error()); \
  } while (false)

#define TRY_ASSIGN(decl, expr) KEYLOOM_TRY_ASSIGN_(KEYLOOM_TRY_NAME_(__LINE__), decl, expr)
// `tmp` is a name and `decl` a declaration: neither can stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KEYLOOM_TRY_ASSIGN_(tmp, decl, expr)    \
  auto tmp = (expr);                            \
  if (!tmp) return ::keyloom::Err(tmp.error()); \
  decl = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
