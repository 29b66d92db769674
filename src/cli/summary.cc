#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace keyloom::cli {

std::string join_names(const std::vector<std::string>& names) { return join(names, "、"); }

std::string describe_state(const opencode::ConfigState& state) {
  std::string out =
      "配置文件：" + state.display_path + (state.exists ? "（已存在）" : "（还没有）") + "\n";
  if (state.display_path != state.path) out += "完整路径：" + state.path + "\n";
  if (state.not_strict_json) out += "文件不是严格 JSON，已保存的 Key 没有读出\n";
  std::size_t width = 0;
  for (const auto& slot : state.slots) width = std::max(width, slot.label.size());
  for (const auto& slot : state.slots) {
    out += slot.label + std::string(width - slot.label.size() + 2, ' ');
    char count[32];
    std::snprintf(count, sizeof count, "%2zu 个模型  ", slot.models.size());
    out += count;
    out += slot.saved_key ? "已保存 " + *slot.saved_key : "未保存";
    out += "\n";
  }
  return out;
}

std::string describe_layers(const opencode::OpenCodeView& view) {
  std::string out;
  for (const auto& o : view.overrides) {
    out += o.notice + "\n";
    if (!o.member.empty()) out += "  " + o.member + " = " + o.value + "\n";
  }
  out += "OpenCode 实际会用的模型：";
  if (view.model.empty()) {
    out += "没有设定（由 OpenCode 自己挑选）\n";
    return out;
  }
  out += view.model_name;
  out += "（";
  if (view.model_name != view.model) out += view.model + "，";
  out += "设在 " + view.model_source + "）\n";
  if (view.model_unusable)
    out += "这个模型所在的供应商没有可用的 Key，或被隐藏了，OpenCode 用不了它。\n";
  return out;
}

std::string describe_apply(const opencode::ApplyResult& result,
                           const opencode::OpenCodeView& view) {
  std::string out = (result.unchanged ? "配置没有变化" : "配置完成") + std::string("，默认模型 ") +
                    result.model + "。\n";
  if (result.backup && !result.backup->empty()) out += "原文件已备份为 " + *result.backup + "\n";
  if (result.kept_copy) {
    out += "原文件里有你自己的设置，另存为 " + *result.kept_copy + "（不会被轮换删除）\n";
  }
  if (!result.not_carried.empty()) out += "未保留：" + join_names(result.not_carried) + "\n";
  if (!result.empty.empty()) {
    out += join_names(result.empty) + " 没填 Key，对应的模型暂时用不了。\n";
  }
  if (!result.unchanged) out += "OpenCode 已经打开的话，重启后生效。\n";
  if (!view.overrides.empty()) out += describe_layers(view);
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
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02ld:%02ld:%02ldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), iso ? 'T' : ' ',
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace keyloom::cli
