#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

namespace keyloom::cli {

std::string describe_state(const opencode::ConfigState& state) {
  std::string out = "配置文件：" + state.display_path + (state.exists ? "（已存在）" : "（还没有）") + "\n";
  if (state.display_path != state.path) out += "完整路径：" + state.path + "\n";
  std::size_t width = 0;
  for (const auto& slot : state.slots) width = std::max(width, slot.label.size());
  for (const auto& slot : state.slots) {
    out += slot.label + std::string(width - slot.label.size() + 2, ' ');
    char count[32];
    std::snprintf(count, sizeof count, "%2zu 个模型  ", slot.models.size());
    out += count;
    out += slot.saved_key ? "已保存" : "未保存";
    out += "\n";
  }
  return out;
}

std::string describe_apply(const opencode::ApplyResult& result) {
  std::string out = (result.unchanged ? "配置没有变化" : "配置完成") + std::string("，默认模型 ") +
                    result.model + "。\n";
  if (result.backup && !result.backup->empty()) out += "原文件已备份为 " + *result.backup + "\n";
  if (!result.empty.empty()) {
    std::string labels;
    for (const auto& label : result.empty) {
      if (!labels.empty()) labels += "、";
      labels += label;
    }
    out += labels + " 没填 Key，对应的模型暂时用不了。\n";
  }
  if (!result.unchanged) out += "OpenCode 已经打开的话，重启后生效。\n";
  out += "文件：" + result.path + "\n";
  return out;
}

std::string format_utc(std::chrono::system_clock::time_point t, bool iso) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{secs - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), iso ? 'T' : ' ',
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace keyloom::cli
