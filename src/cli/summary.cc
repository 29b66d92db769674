#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "cli/messages.h"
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
    out += slot.saved_key             ? "已保存 " + terminal_text(*slot.saved_key)
           : slot.key_holds_reference ? key_reference_state()
                                      : "未保存";
    out += "\n";
  }
  return out;
}

namespace {

std::string describe_findings(const std::vector<opencode::Override>& overrides) {
  std::string out;
  for (const auto& o : overrides) {
    out += terminal_text(o.notice) + "\n";
    if (!o.member.empty())
      out += "  " + terminal_text(o.member) + " = " + terminal_text(o.value) + "\n";
  }
  return out;
}

std::string describe_model(const std::string& id, const std::string& name,
                           const std::string& source, bool usable) {
  std::string out = "OpenCode 实际会用的模型：" + terminal_text(name) + "（";
  if (name != id) out += terminal_text(id) + "，";
  out += "设在 " + terminal_text(source) + "）\n";
  if (!usable) {
    out +=
        "这个模型所在的供应商没有可用的 Key、没有这个模型，或被隐藏了，OpenCode 用不了它：\n"
        "请运行 keyloom-cli apply 填入这个槽位的 Key，或改掉上面指出的设置。\n";
  }
  return out;
}

}  // namespace

std::string describe_layers(const opencode::OpenCodeView& view) {
  std::string out = describe_findings(view.overrides);
  if (view.model.empty())
    return out + "OpenCode 实际会用的模型：没有设定（由 OpenCode 自己挑选）\n";
  return out + describe_model(view.model, view.model_name, view.model_source, !view.model_unusable);
}

std::string describe_apply(const opencode::ApplyResult& result) {
  std::string out = (result.unchanged ? "配置没有变化" : "配置完成") + std::string("，默认模型 ") +
                    terminal_text(result.model) + "。\n";
  if (result.backup && !result.backup->empty())
    out += "原文件已备份为 " + terminal_text(*result.backup) + "\n";
  if (result.kept_copy) {
    out += "原文件里有你自己的设置，另存为 " + terminal_text(*result.kept_copy) +
           "（不参与备份轮换，另存的原设置保留最新的五份）\n";
  }
  for (const auto& notice : result.notices) out += terminal_text(notice) + "\n";
  if (!result.not_carried.empty()) out += "未保留：" + join_names(result.not_carried) + "\n";
  if (!result.empty.empty()) {
    out += join_names(result.empty) + " 没填 Key，对应的模型暂时用不了。\n";
  }
  if (!result.unchanged) out += "OpenCode 已经打开的话，重启后生效。\n";
  out += describe_findings(result.overrides);
  if (const auto& m = result.effective_model)
    out += describe_model(m->id, m->name, m->source, m->usable);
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
