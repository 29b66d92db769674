// The declarations of webview2-win32.h against the table of the runtime's
// binary interface: every slot of every interface at the table's index with
// the table's parameter types, every IID, parent and enum value (the last
// three at compile time, in the generated table).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "webview2/webview2-win32.h"

namespace keyloom::webview2 {
namespace {

struct Slot {
  const char* interface_name;
  const char* method;    // the table's name of the slot
  const char* declared;  // the name our header gives it
  std::size_t expected;  // the table's index, IUnknown's slots counted
  std::size_t actual;    // the index the compiler gave the declaration
  bool declared_here;    // declared in this interface, not inherited
};

template <class T>
struct MemberOf;
template <class R, class C, class... A>
struct MemberOf<R (STDMETHODCALLTYPE C::*)(A...)> {
  using type = C;
};

// The vtable index of a virtual member function. In the Itanium C++ ABI
// MinGW-w64 uses, a pointer to a virtual member holds 1 + the byte offset of
// its vtable entry.
template <class F>
std::size_t vtable_index(F f) {
  static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &f, sizeof words);
  if ((words[0] & 1) == 0) return static_cast<std::size_t>(-1);  // not virtual
  return (words[0] - 1) / sizeof(void*);
}

// A slot the header names is checked for the table's signature; one it keeps
// as a placeholder only for its place.
#define KEYLOOM_SLOT(I, NAME, N, SIGNATURE)                                                        \
  [](auto* tag) -> Slot {                                                                          \
    using T = std::remove_pointer_t<decltype(tag)>;                                                \
    if constexpr (requires { &T::NAME; }) {                                                        \
      static_assert(std::is_same_v<decltype(&T::NAME), HRESULT(STDMETHODCALLTYPE T::*) SIGNATURE>, \
                    #I "::" #NAME " has the table's parameter types");                             \
      return {#I,                                                                                  \
              #NAME,                                                                               \
              #NAME,                                                                               \
              N,                                                                                   \
              vtable_index(&T::NAME),                                                              \
              std::is_same_v<typename MemberOf<decltype(&T::NAME)>::type, T>};                     \
    } else {                                                                                       \
      return {#I,                                                                                  \
              #NAME,                                                                               \
              "unused_slot_" #N,                                                                   \
              N,                                                                                   \
              vtable_index(&T::unused_slot_##N),                                                   \
              std::is_same_v<typename MemberOf<decltype(&T::unused_slot_##N)>::type, T>};          \
    }                                                                                              \
  }(static_cast<I*>(nullptr))

}  // namespace
}  // namespace keyloom::webview2

#include "webview2_abi_table.inc"

namespace keyloom::webview2 {
namespace {

TEST(WebView2AbiTest, EverySlotSitsAtTheTablesIndex) {
  for (const Slot& slot : abi_table::kSlots) {
    const std::string where = std::string(slot.interface_name) + "::" + slot.method +
                              " (declared as " + slot.declared + ")";
    EXPECT_EQ(slot.actual, slot.expected) << where;
    EXPECT_TRUE(slot.declared_here) << where << " is inherited, not declared in the interface";
  }
}

}  // namespace
}  // namespace keyloom::webview2
