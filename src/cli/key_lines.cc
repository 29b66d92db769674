#include "cli/key_lines.h"

#include <algorithm>

namespace keyloom::cli {

namespace {

bool is_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string join_ids(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += "、";
    out += id;
  }
  return out;
}

}  // namespace

Result<opencode::Keys> parse_key_lines(std::string_view input,
                                       const std::vector<std::string>& slot_ids) {
  opencode::Keys keys;
  std::size_t line_number = 0;
  while (!input.empty()) {
    ++line_number;
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) continue;

    const std::string where = "标准输入第 " + std::to_string(line_number) + " 行";
    std::size_t eq = line.find('=');
    std::string_view id = line.substr(0, eq);
    if (eq == std::string_view::npos ||
        std::find(slot_ids.begin(), slot_ids.end(), id) == slot_ids.end()) {
      return Err(where + "看不懂：每行应为 槽位=Key，槽位是 " + join_ids(slot_ids) + " 之一");
    }
    if (!keys.emplace(std::string(id), std::string(line.substr(eq + 1))).second) {
      return Err(where + "：" + std::string(id) + " 已经给过了");
    }
  }
  return keys;
}

}  // namespace keyloom::cli
