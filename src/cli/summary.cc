#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "cli/terminal_text.h"
#include "opencode/document.h"

namespace keyloom::cli {

std::string join_names(const std::vector<std::string>& names) {
  return join(names, "、", [](const std::string& name) { return terminal_text(name); });
}

std::string describe_state(const opencode::ConfigState& state) {
  const std::string found = state.exists ? "（已存在）"
                            : state.unreadable
                                ? "（读不出：" + terminal_text(*state.unreadable) + "）"
                                : "（还没有）";
  std::string out = "配置文件：" + terminal_text(state.display_path) + found + "\n";
  if (state.display_path != state.path) out += "完整路径：" + terminal_text(state.path) + "\n";
  if (state.too_deep) {
    out += "文件嵌套超过 " + std::to_string(opencode::kMaxNesting) + " 层，已保存的 Key 没有读出\n";
  } else if (state.not_strict_json) {
    out += "文件不是严格 JSON，已保存的 Key 没有读出\n";
  }
  std::size_t width = 0;
  for (const auto& slot : state.slots) width = std::max(width, slot.label.size());
  for (const auto& slot : state.slots) {
    out += slot.label + std::string(width - slot.label.size() + 2, ' ');
    char count[32];
    std::snprintf(count, sizeof count, "%2zu 个模型  ", slot.models.size());
    out += count;
    out += slot.saved_key ? "已保存 " + terminal_text(*slot.saved_key) : "未保存";
    out += "\n";
  }
  return out;
}

std::string describe_layers(const opencode::OpenCodeView& view) {
  std::string out;
  for (const auto& o : view.overrides) {
    out += terminal_text(o.notice) + "\n";
    if (!o.member.empty())
      out += "  " + terminal_text(o.member) + " = " + terminal_text(o.value) + "\n";
  }
  out += "OpenCode 实际会用的模型：";
  if (view.model.empty()) {
    out += "没有设定（由 OpenCode 自己挑选）\n";
    return out;
  }
  out += terminal_text(view.model_name);
  out += "（";
  if (view.model_name != view.model) out += terminal_text(view.model) + "，";
  out += "设在 " + terminal_text(view.model_source) + "）\n";
  if (view.model_unusable)
    out += "这个模型所在的供应商没有可用的 Key，或被隐藏了，OpenCode 用不了它。\n";
  return out;
}

std::string describe_apply(const opencode::ApplyResult& result,
                           const opencode::OpenCodeView& view) {
  std::string out = (result.unchanged ? "配置没有变化" : "配置完成") + std::string("，默认模型 ") +
                    terminal_text(result.model) + "。\n";
  if (result.backup && !result.backup->empty())
    out += "原文件已备份为 " + terminal_text(*result.backup) + "\n";
  if (result.kept_copy) {
    out += "原文件里有你自己的设置，另存为 " + terminal_text(*result.kept_copy) +
           "（不会被轮换删除）\n";
  }
  for (const auto& notice : result.notices) out += terminal_text(notice) + "\n";
  if (!result.not_carried.empty()) out += "未保留：" + join_names(result.not_carried) + "\n";
  if (!result.empty.empty()) {
    out += join_names(result.empty) + " 没填 Key，对应的模型暂时用不了。\n";
  }
  if (!result.unchanged) out += "OpenCode 已经打开的话，重启后生效。\n";
  if (!view.overrides.empty()) out += describe_layers(view);
  out += "文件：" + terminal_text(result.path) + "\n";
  return out;
}

std::string format_utc(WallTime t, bool iso) {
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
