// update check: the updater's check, for looking at what the window would
// offer. It lives in its own program, keyloom-cli-update, which `keyloom-cli
// update check` starts: the HTTP client's libraries take several milliseconds
// to load, and the other commands (update verify among them) should not pay
// for them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli/args.h"
#include "cli/args_check.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "cli/update_group.h"
#include "config/build_settings.h"
#include "http/http_client.h"
#include "updater/settings.h"
#include "updater/update_check.h"

namespace keyloom::cli {

namespace {

// Release notes keep their own line breaks; every other control in them is shown.
std::string notes_text(std::string_view notes) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = notes.find('\n', from);
    std::string_view line = notes.substr(from, end == std::string_view::npos ? end : end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += terminal_text(line);
    if (end == std::string_view::npos) return out;
    out += '\n';
    from = end + 1;
  }
}

constexpr std::string_view kCheckHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "\n"
    "和窗口一样向更新服务询问是否有新版本（不下载、不安装）。\n"
    "\n"
    "选项：\n"
    "  --json          以 JSON 输出；没有新版本时输出 null，检查失败时输出\n"
    "                  {\"error\": {message, detail, endpoints}}（每个更新地址的原因）\n"
    "  --timeout 毫秒  每个请求的时间上限，默认 20000\n"
    "  -h, --help      显示本帮助\n";

using Cause = http::HttpError::Cause;

// "https://host:port/path" -> "host:port": how a message names an endpoint.
std::string host_of(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  return url.substr(start, url.find('/', start) - start);
}

// Why one endpoint gave no release, in the user's words.
std::string endpoint_reason(const updater::EndpointFailure& f) {
  if (f.bad_manifest) return "回答的不是有效的版本信息（更新服务出了问题），请稍后再试";
  if (f.status != 0) {
    if (f.status >= 500) return "更新服务出错（HTTP " + std::to_string(f.status) + "），请稍后再试";
    return "更新服务的回答不对（HTTP " + std::to_string(f.status) + "），请稍后再试";
  }
  switch (f.cause.value_or(Cause::kOther)) {
    case Cause::kResolve:
      return "找不到这个地址（域名解析失败）：请检查网络连接和 DNS 设置";
    case Cause::kConnect:
      return "连不上：请检查网络连接和防火墙";
    case Cause::kTimeout:
      return "在时限内没有回答：网络慢时可以用 --timeout 放宽时限";
    case Cause::kTls:
      return "加密连接没有建立（证书或 TLS 出错）：请检查系统时间和代理设置";
    case Cause::kProxy:
      return proxy_failed(f.proxy);
    case Cause::kOther:
      break;
  }
  return "没有回答：请检查网络连接";
}

int check_failed(const std::string& detail, const std::vector<updater::EndpointFailure>& failures,
                 bool json) {
  std::string text = "暂时无法检查更新";
  std::string lines;
  nlohmann::ordered_json endpoints = nlohmann::ordered_json::array();
  for (const auto& f : failures) {
    const std::string reason = endpoint_reason(f);
    lines += "  " + terminal_text(host_of(f.url)) + "：" + reason + "\n";
    endpoints.push_back({{"url", f.url},
                         {"status", f.status != 0 ? nlohmann::ordered_json(f.status) : nullptr},
                         {"reason", reason},
                         {"detail", f.message}});
  }
  const std::string shown = failures.empty() ? text + "：" + terminal_text(detail) : text;
  if (json) {
    nlohmann::ordered_json error;
    error["message"] = failures.empty() ? text + "：" + detail : text;
    error["detail"] = detail;
    error["endpoints"] = std::move(endpoints);
    print_json({{"error", std::move(error)}});
  }
  return failure(shown + (lines.empty() ? "" : "：\n" + lines.substr(0, lines.size() - 1)));
}

int run_update_check(const Subcommand& self, const std::vector<std::string>& args) {
  ParsedArgs parsed = parse_args(args, {"--json"}, {"--timeout"});
  if (auto done = check_args(self, parsed, 0)) return *done;

  updater::CheckOptions options;
  options.timeout_ms = 20000;
  if (auto it = parsed.values.find("--timeout"); it != parsed.values.end()) {
    std::optional<std::uint64_t> ms = positive_milliseconds(it->second);
    if (!ms) return usage_error(self, "--timeout 需要一个正整数（毫秒）");
    options.timeout_ms = *ms;
  }

  auto settings = updater::validate_settings(updater::builtin_update_settings());
  if (!settings.ok()) return failure(settings.error());
  std::vector<updater::EndpointFailure> failures;
  options.failures = &failures;
  auto update = updater::check_for_update(*settings, options);
  if (!update.ok()) return check_failed(update.error(), failures, parsed.has("--json"));

  if (parsed.has("--json")) {
    if (!update->has_value()) {
      print_json(nullptr);
    } else {
      nlohmann::ordered_json handle = updater::handle_json(**update, 0);
      handle.erase("rid");  // a window-side resource id; meaningless here
      print_json(handle);
    }
  } else if (!update->has_value()) {
    std::cout << "已是最新版本（" << build::kVersion << "）。\n";
  } else {
    const updater::Update& u = **update;
    std::cout << "发现新版本 " << terminal_text(u.version) << "（当前 " << u.current_version
              << "）";
    if (u.date) std::cout << "，发布于 " << terminal_text(*u.date);
    std::cout << "\n";
    if (u.body && !u.body->empty()) std::cout << "\n" << notes_text(*u.body) << "\n";
  }
  return 0;
}

}  // namespace

int run_update_main(const std::vector<std::string>& args) {
  static const Subcommand update{"update", nullptr, "", kUpdateHelp};
  static const Subcommand check{"update check", run_update_check, "检查是否有新版本", kCheckHelp};
  if (args.empty() || args.front() != "check") return usage_error(update, "不认识的 update 子命令");
  return run_update_check(check, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace keyloom::cli
