#include "updater/base64.h"

#include <array>
#include <cstdint>

namespace keyloom::updater {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

Error symbol_error(const char* what, unsigned char symbol, std::size_t offset) {
  return Err(std::string(what) + " " + std::to_string(symbol) + ", offset " +
             std::to_string(offset) + ".");
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  // Symbols run up to the first "="; everything after it must be padding.
  std::size_t symbols = text.find('=');
  if (symbols == std::string_view::npos) symbols = text.size();
  for (std::size_t i = 0; i < symbols; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (kTable[c] == kInvalid) return symbol_error("Invalid symbol", c, i);
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c != '=') {
      // Data after padding: the padding that came too early is the fault.
      if (kTable[c] == kInvalid) return symbol_error("Invalid symbol", c, i);
      return symbol_error("Invalid symbol", '=', symbols);
    }
  }
  std::size_t rest = symbols % 4;
  if (rest == 1) return Err("Invalid input length: " + std::to_string(symbols));
  std::size_t padding = text.size() - symbols;
  if (padding != (4 - rest) % 4) return Err("Invalid padding");

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Bits left over from the last symbol must be zero, or two texts would
  // decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    return symbol_error("Invalid last symbol", static_cast<unsigned char>(text[symbols - 1]),
                        symbols - 1);
  }
  return out;
}

}  // namespace keyloom::updater
