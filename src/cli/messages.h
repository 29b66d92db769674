// Sentences of keyloom-cli that more than one command says, or that name
// outside values (the proxy that failed, the user's own OpenCode), one named
// function each. Outside text (paths, versions, OpenCode's own words) is
// passed in already made safe for the terminal.
#pragma once

#include <string>
#include <string_view>

#include "http/http_client.h"

namespace keyloom::cli {

// A request that failed at its proxy: "代理服务器 http://10.0.0.1:3128（系统的
// 代理设置）连不上或拒绝了连接：请检查代理设置", the proxy named as the user set it.
std::string proxy_failed(const http::ProxyUsed& proxy);
// The same for the relay's key check.
std::string proxy_failed_for_relay(const http::ProxyUsed& proxy);

// A slot whose apiKey in the file holds an OpenCode reference: its state in
// the summary, and what doctor names as the cause.
std::string key_reference_state();
std::string key_reference_problem(std::string_view label);

}  // namespace keyloom::cli

namespace keyloom::cli::messages {

std::string opencode_asked(const std::string& line, const std::string& version,
                           const std::string& path);
std::string opencode_not_asked(const std::string& line, const std::string& version,
                               const std::string& path, const std::string& why);
std::string opencode_not_found();
std::string estimate_for_line(const std::string& line);
std::string estimate_for_both_lines();

std::string why_none_found();
std::string why_version_unknown(const std::string& output);
std::string why_too_old(const std::string& version, const std::string& first);
std::string why_unknown_line(const std::string& version);
std::string why_opencode_two_runs_plugins();
std::string why_not_started(const std::string& reason);
std::string why_no_answer(const std::string& reason);

std::string opencode_refuses(const std::string& error);
std::string default_agent_unknown(const std::string& name);
std::string default_agent_subagent(const std::string& name);
std::string default_agent_hidden(const std::string& name);
std::string model_differs(const std::string& used, const std::string& written);
std::string model_none();
std::string model_not_listed(const std::string& model);
std::string provider_not_loaded(const std::string& provider);
std::string provider_base_url(const std::string& provider, const std::string& url);
std::string provider_key(const std::string& provider);
std::string provider_npm(const std::string& provider, const std::string& npm);
std::string provider_models(const std::string& provider, const std::string& models);
std::string set_by(const std::string& source, const std::string& member);
std::string line_says(const std::string& line, const std::string& problem);

std::string ask_usage();

}  // namespace keyloom::cli::messages
