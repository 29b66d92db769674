// check: each saved key against the relay, in its slot's own protocol.
#include "cli/key_check_command.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "opencode/engine.h"
#include "relay/key_check.h"
#include "relay/saved_key_probes.h"

namespace keyloom::cli {

namespace {

using relay::RelayVerdict;

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "、") + item;
  return out;
}

std::string_view result_name(RelayVerdict::Kind kind) {
  switch (kind) {
    case RelayVerdict::Kind::kNoKey:
      return "noKey";
    case RelayVerdict::Kind::kWorks:
      return "works";
    case RelayVerdict::Kind::kRefused:
      return "refused";
    case RelayVerdict::Kind::kUnreachable:
      return "unreachable";
    default:
      return "unexpected";
  }
}

using Cause = http::HttpError::Cause;

// Who is to blame for a verdict that is not "works": the key, or the relay,
// the network or a proxy (then the key is not known to be wrong).
bool blames_the_key(const RelayVerdict& v) { return v.kind == RelayVerdict::Kind::kRefused; }

std::string unreachable_text(const RelayVerdict& v, std::uint64_t timeout_ms) {
  switch (v.cause) {
    case Cause::kResolve:
      return "找不到中转站的地址（域名解析失败）：请检查网络连接和 DNS 设置，稍后再试";
    case Cause::kConnect:
      return "连不上中转站：请检查网络连接和防火墙，稍后再试";
    case Cause::kTimeout:
      return "中转站 " + std::to_string((timeout_ms + 999) / 1000) +
             " 秒内没有回答：网络慢时可以用 --timeout 放宽时限，或稍后再试";
    case Cause::kTls:
      return "和中转站的加密连接没有建立（证书或 TLS 出错）：请检查系统时间和代理设置";
    case Cause::kProxy:
      return proxy_failed_for_relay(v.proxy);
    case Cause::kOther:
      break;
  }
  return "连不上中转站：请检查网络连接，稍后再试";
}

// One sentence per slot, with what to do next; the verdict's texts hold no key.
std::string verdict_text(const RelayVerdict& v, std::size_t model_count, std::uint64_t timeout_ms) {
  const std::string status = "HTTP " + std::to_string(v.status);
  switch (v.kind) {
    case RelayVerdict::Kind::kNoKey:
      return "没有保存 Key，不检查";
    case RelayVerdict::Kind::kWorks:
      if (v.missing_models.empty()) {
        return "可用，配置里的 " + std::to_string(model_count) + " 个模型中转站都有";
      }
      return "可用，但中转站没有列出配置里的 " + std::to_string(v.missing_models.size()) +
             " 个模型：" + join(v.missing_models);
    case RelayVerdict::Kind::kRefused:
      return "Key 被中转站拒绝（" + status +
             "）：请到中转站的 Key 管理页重新复制 Key，再运行 keyloom-cli apply";
    case RelayVerdict::Kind::kUnreachable:
      return unreachable_text(v, timeout_ms);
    case RelayVerdict::Kind::kBadStatus:
      if (v.status >= 500) {
        return "中转站出错（" + status + "）：这不是 Key 的问题，请稍后再试";
      }
      if (v.status == 407) return "代理要求登录（" + status + "）：请检查代理设置";
      return "中转站的回答不对（" + status + "）：请稍后再试；一直这样的话请联系中转站";
    case RelayVerdict::Kind::kNotJson:
      return "中转站的回答不是 JSON（可能是代理或网关的网页）：请检查网络和代理设置，稍后再试";
    case RelayVerdict::Kind::kNotModelList:
      return "中转站的回答不是模型列表：请稍后再试；一直这样的话请联系中转站";
    case RelayVerdict::Kind::kTooLarge:
      return "中转站的回答超过 " + std::to_string(relay::kRelayAnswerLimit >> 20) +
             " MiB：请稍后再试";
  }
  return {};
}

int run_check_command(const Subcommand& self, const std::vector<std::string>& args,
                      const relay::RelayCheckOptions& relay_defaults) {
  ParsedArgs parsed = parse_args(args, {"--json"}, {"--timeout"});
  if (auto done = check_args(self, parsed, 0)) return *done;
  relay::RelayCheckOptions relay = relay_defaults;
  if (auto it = parsed.values.find("--timeout"); it != parsed.values.end()) {
    std::optional<std::uint64_t> ms = positive_milliseconds(it->second);
    if (!ms) return usage_error(self, "--timeout 需要一个正整数（毫秒）");
    relay.timeout_ms = *ms;
  }

  auto state = opencode::load_state(opencode::system_context());
  if (!state.ok()) return failure(state.error());
  const std::vector<relay::RelayProbe> probes = relay::saved_key_probes(*state);
  const auto asked =
      std::count_if(probes.begin(), probes.end(), [](const auto& p) { return p.key; });
  if (asked > 0 && stderr_is_terminal()) {
    std::cerr << "正在向中转站询问 " << asked << " 个 Key……\n";
  }
  const std::vector<RelayVerdict> verdicts = relay::check_relay(probes, relay);

  std::vector<std::string> refused;
  std::vector<std::string> not_checked;
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  std::string text = "中转站：" + relay.origin + "\n";
  std::size_t width = 0;
  for (const auto& slot : state->slots) width = std::max(width, slot.label.size());
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const auto& slot = state->slots[i];
    const RelayVerdict& v = verdicts[i];
    const std::string message = verdict_text(v, probes[i].model_ids.size(), relay.timeout_ms);
    if (relay::is_failure(v)) (blames_the_key(v) ? refused : not_checked).push_back(slot.label);
    text += slot.label + std::string(width - slot.label.size() + 2, ' ') + terminal_text(message) +
            "\n";
    nlohmann::ordered_json entry;
    entry["id"] = slot.id;
    entry["label"] = slot.label;
    entry["result"] = result_name(v.kind);
    entry["status"] = v.status != 0 ? nlohmann::ordered_json(v.status) : nlohmann::ordered_json();
    entry["message"] = message;
    entry["missingModels"] = v.missing_models;
    // The transport's own words, for a bug report; the message says it in Chinese.
    entry["detail"] = v.detail;
    slots.push_back(std::move(entry));
  }

  if (parsed.has("--json")) {
    nlohmann::ordered_json out;
    out["origin"] = relay.origin;
    out["slots"] = std::move(slots);
    print_json(out);
  } else {
    std::cout << text;
  }
  if (refused.empty() && not_checked.empty()) return kExitOk;
  std::cout.flush();
  std::string why;
  if (!refused.empty()) why += join(refused) + " 的 Key 被中转站拒绝。";
  if (!not_checked.empty()) {
    if (!why.empty()) why += "\n";
    why += join(not_checked) + " 的 Key 没能检查：问题在中转站、网络或代理，不一定是 Key 的问题。";
  }
  return failure(why);
}

}  // namespace

int run_check_main(const std::vector<std::string>& args, const relay::RelayCheckOptions& relay) {
  static const Subcommand check{"check", nullptr, "", kCheckHelp};
  const int status = run_check_command(check, args, relay);
  std::cout.flush();
  if (!std::cout && status == kExitOk) {
    std::cerr << "写入标准输出失败\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace keyloom::cli
