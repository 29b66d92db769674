#include "cli/messages.h"

#include "cli/terminal_text.h"

namespace keyloom::cli {
namespace {

// The proxy as the user set it, and where.
std::string proxy_name(const http::ProxyUsed& proxy) {
  using Source = http::ProxyUsed::Source;
  switch (proxy.source) {
    case Source::kSystem:
      return "代理服务器 " + terminal_text(proxy.url) + "（系统的代理设置）";
    case Source::kGiven:
      return "代理服务器 " + terminal_text(proxy.url);
    case Source::kVariables:
      return "代理服务器（HTTPS_PROXY 等环境变量所设）";
    case Source::kNone:
      break;
  }
  return "代理服务器";
}

}  // namespace

std::string proxy_failed(const http::ProxyUsed& proxy) {
  return proxy_name(proxy) + "连不上或拒绝了连接：请检查代理设置";
}

std::string proxy_failed_for_relay(const http::ProxyUsed& proxy) {
  return proxy_name(proxy) + "连不上或拒绝了到中转站的连接：请检查代理设置";
}

}  // namespace keyloom::cli

namespace keyloom::cli::messages {

std::string opencode_asked(const std::string& line, const std::string& version,
                           const std::string& path) {
  return "OpenCode：" + line + " " + version + "（" + path + "），结论按它自己的回答\n";
}
std::string opencode_not_asked(const std::string& line, const std::string& version,
                               const std::string& path, const std::string& why) {
  return "OpenCode：" + line + " " + version + "（" + path + "），没有问它：" + why + "\n";
}
std::string opencode_not_found() { return "OpenCode：没有找到\n"; }
std::string estimate_for_line(const std::string& line) {
  return "结论是按 " + line + " 的规则估计的。\n";
}
std::string estimate_for_both_lines() {
  return "结论是按 OpenCode 1 和 OpenCode 2 两者的规则估计的，两者都用 Keyloom "
         "的设置才算没问题。\n";
}

std::string why_none_found() {
  return "在 PATH、npm 的全局目录和 ~/.opencode/bin 里都没有找到 opencode";
}
std::string why_version_unknown(const std::string& output) {
  return "opencode --version 没有给出版本号：" + output;
}
std::string why_too_old(const std::string& version, const std::string& first) {
  return "版本 " + version + " 太旧，从 " + first + " 起才能这样问它";
}
std::string why_unknown_line(const std::string& version) {
  return "不认识的 OpenCode 版本 " + version;
}
std::string why_opencode_two_runs_plugins() {
  return "OpenCode 2 没有不运行插件就给出配置的办法（serve、debug config、models 都会运行插件）";
}
std::string why_not_started(const std::string& reason) { return "启动不了：" + reason; }
std::string why_no_answer(const std::string& reason) { return "它没有回答：" + reason; }

std::string opencode_refuses(const std::string& error) {
  return "OpenCode 启动不了，它报错：" + error;
}
std::string default_agent_unknown(const std::string& name) {
  return "default_agent 指定的智能体 " + name + " 不存在，每次提问都会失败";
}
std::string default_agent_subagent(const std::string& name) {
  return "default_agent 指定的 " + name + " 是子智能体，不能做默认智能体，每次提问都会失败";
}
std::string default_agent_hidden(const std::string& name) {
  return "default_agent 指定的 " + name + " 是隐藏的智能体，每次提问都会失败";
}
std::string model_differs(const std::string& used, const std::string& written) {
  return "OpenCode 实际会用的模型是 " + used + "，不是 Keyloom 写的 " + written;
}
std::string model_none() { return "OpenCode 没有可用的默认模型"; }
std::string model_not_listed(const std::string& model) {
  return "OpenCode 列出的模型里没有 " + model +
         "（被 whitelist、blacklist 或模型的 status 去掉了），每次运行都会报 Model not found";
}
std::string provider_not_loaded(const std::string& provider) {
  return "OpenCode 没有载入 " + provider + "（被 disabled_providers 或 enabled_providers 隐藏）";
}
std::string provider_base_url(const std::string& provider, const std::string& url) {
  return provider + " 的地址是 " + url + "，不是 Keyloom 写的中转站";
}
std::string provider_key(const std::string& provider) {
  return provider + " 用的 Key 不是 Keyloom 保存的";
}
std::string provider_npm(const std::string& provider, const std::string& npm) {
  return provider + " 的 SDK 包是 " + npm + "，不是 Keyloom 写的";
}
std::string provider_models(const std::string& provider, const std::string& models) {
  return provider + " 少了 Keyloom 写的模型：" + models;
}
std::string set_by(const std::string& source, const std::string& member) {
  return "（来自 " + source + " 的 " + member + "）";
}
std::string line_says(const std::string& line, const std::string& problem) {
  return line + "：" + problem;
}

std::string ask_usage() {
  return "用法：keyloom-cli-ask OPENCODE 的路径（由 keyloom-cli doctor 启动）\n";
}

}  // namespace keyloom::cli::messages

namespace keyloom::cli {

std::string key_reference_state() { return "未保存（apiKey 里有 {env: 或 {file:，不是 Key）"; }

std::string key_reference_problem(std::string_view label) {
  return std::string(label) +
         " 的 apiKey 里有 {env: 或 {file:：OpenCode 会把本机的环境变量或文件内容当作 Key "
         "发给中转站。运行 keyloom-cli apply 重新填入 " +
         std::string(label) + " Key";
}

}  // namespace keyloom::cli
