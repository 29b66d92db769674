/*
 * Builds the sentences the command-line tool prints, nearly all of them in Chinese, as functions
 * that return a new std::string and keep no state, so they can be called in any order. Which
 * sentence fits a case is the caller's decision; a function here only fills in names, counts and
 * reasons. Some return a piece instead of a sentence: a mark, prefix or suffix that carries its
 * own brackets or comma and is joined on by the caller. Where a text does not add a closing
 * newline itself, the caller has to end the line.
 */
#include "cli/messages.h"

#include <cstdio>

#include "base/messages.h"
#include "cli/terminal_text.h"

namespace keyloom::cli {

std::string terminal_settings_failed(std::string_view reason) {
  // A literal and a string_view cannot be joined with + before C++26, so the view is copied into a
  // std::string first. The result owns its characters, and the caller's buffer may go away
  // afterwards.
  return "读取终端设置失败：" + std::string(reason);
}

std::string terminal_input_failed(std::string_view reason) {
  return "读取终端输入失败：" + std::string(reason);
}

std::string terminal_interrupted() { return "读取终端输入时被信号打断"; }

// step_failed words the sentence for the step kStart. Only the newline is added here, so a caller
// that printed its own as well would leave a blank line.
std::string sibling_start_failed(std::string_view program, std::string_view reason) {
  return step_failed(kStart, program, reason) + "\n";
}

std::string endpoint_bad_manifest() {
  return "回答的不是有效的版本信息（更新服务出了问题），请稍后再试";
}

// A status of 503 gives "更新服务出错（HTTP 503），请稍后再试". The number is not tested here: the caller
// decides which codes are a server error and which go to endpoint_bad_answer.
std::string endpoint_server_error(int status) {
  return "更新服务出错（HTTP " + std::to_string(status) + "），请稍后再试";
}

std::string endpoint_bad_answer(int status) {
  return "更新服务的回答不对（HTTP " + std::to_string(status) + "），请稍后再试";
}

std::string endpoint_not_resolved() {
  return "找不到这个地址（域名解析失败）：请检查网络连接和 DNS 设置";
}

std::string endpoint_not_connected() { return "连不上：请检查网络连接和防火墙"; }

std::string endpoint_timed_out() { return "在时限内没有回答：网络慢时可以用 --timeout 放宽时限"; }

std::string endpoint_tls_failed() {
  return "加密连接没有建立（证书或 TLS 出错）：请检查系统时间和代理设置";
}

std::string endpoint_no_answer() { return "没有回答：请检查网络连接"; }

// The other two overloads start from these words. There is no closing mark, so that they can go on
// with a colon.
std::string update_check_failed() { return "暂时无法检查更新"; }

std::string update_check_failed(std::string_view detail) {
  return update_check_failed() + "：" + std::string(detail);
}

std::string update_check_failed(const std::vector<std::string>& endpoint_lines) {
  // Each line gets its newline in front, so the text ends without one. Two endpoint lines give
  // three printed lines, the heading and two reasons; an empty list would leave the heading with a
  // bare colon.
  std::string text = update_check_failed() + "：";
  for (const std::string& line : endpoint_lines) text += "\n" + line;
  return text;
}

// The two leading spaces indent the line under the heading of update_check_failed. It has no
// newline, because the overload that takes the list puts one before each entry.
std::string endpoint_line(std::string_view host, std::string_view reason) {
  return "  " + std::string(host) + "：" + std::string(reason);
}

std::string timeout_not_positive() { return "--timeout 需要一个正整数（毫秒）"; }

std::string already_latest(std::string_view version) {
  return "已是最新版本（" + std::string(version) + "）。";
}

std::string new_version(std::string_view version, std::string_view current) {
  return "发现新版本 " + std::string(version) + "（当前 " + std::string(current) + "）";
}

// Starts with a comma because it continues new_version, which has no full stop for this reason. A
// release without a date can simply leave this piece out.
std::string released_on(std::string_view date) { return "，发布于 " + std::string(date); }

std::string unknown_update_subcommand() { return "不认识的 update 子命令"; }

std::string missing_subcommand() { return "keyloom-cli：缺少子命令"; }

// Nothing is put between 子命令 and shown_word, so any space or quotes around the word must already
// be part of it.
std::string unknown_subcommand(std::string_view shown_word) {
  return "keyloom-cli：不认识的子命令" + std::string(shown_word);
}

std::string command_out_of_memory() { return "内存不足，命令没有完成"; }

std::string stdout_write_failed() { return "写入标准输出失败"; }

std::string usage_failure(std::string_view command, std::string_view message) {
  return "keyloom-cli " + std::string(command) + "：" + std::string(message);
}

std::string own_location_unknown(std::string_view reason) {
  // An empty reason drops the colon too, so the sentence does not end in a dangling one. One arm
  // is a literal and the other a std::string; the conditional converts the literal.
  return reason.empty() ? "找不到 keyloom-cli 自己的位置"
                        : "找不到 keyloom-cli 自己的位置：" + std::string(reason);
}

std::string unknown_option(std::string_view option) {
  return "不认识的选项 " + std::string(option);
}

std::string option_without_value(std::string_view option) {
  return "选项 " + std::string(option) + " 缺少值";
}

std::string extra_arguments() { return "多余的参数"; }

std::string not_a_folder(std::string_view dir) {
  return "--dir 给的不是一个文件夹：" + std::string(dir);
}

std::string missing_update_subcommand() { return "缺少 check 或 verify"; }

std::string missing_option(std::string_view option) { return "缺少 " + std::string(option); }

std::string no_backups_yet() { return "还没有备份。"; }

// A suffix for an entry in the backup list. Its two leading spaces separate it from the text
// before it.
std::string kept_copy_mark() { return "  （另存的原设置）"; }

std::string missing_backup_name() { return "缺少备份名或路径"; }

std::string restore_unchanged(std::string_view restored) {
  return "配置文件已经和 " + std::string(restored) + " 相同，没有改动。";
}

std::string restored_from(std::string_view restored) {
  return "已用 " + std::string(restored) + " 恢复配置文件。";
}

std::string backed_up_before_restore(std::string_view backup) {
  return "恢复前的文件已备份为 " + std::string(backup);
}

std::string kept_before_restore(std::string_view kept_copy) {
  return "恢复前的文件里有你自己的设置，另存为 " + std::string(kept_copy);
}

std::string file_line(std::string_view path) { return "文件：" + std::string(path); }

std::string keys_on_command_line() {
  return "Key 不能写在命令行参数里（会出现在进程列表中），请从标准输入提供";
}

std::string cancelled_nothing_written() { return "已取消，没有写入任何文件。"; }

std::string stdin_read_failed() { return "读取标准输入失败"; }

// The limit is spelled out in the text, not passed in, so a change of the limit the reader
// enforces has to be made here as well. The 512 MiB of not_an_update_file is the same case.
std::string stdin_too_large() { return "标准输入超过 1 MiB，不像是 Key 的列表"; }

std::string not_an_update_file() { return "文件大于 512 MiB，不会是更新文件"; }

std::string missing_file_to_verify() { return "缺少要校验的文件"; }

std::string signature_valid(std::string_view path, std::string_view version) {
  return "OK：" + std::string(path) + " 的签名有效，签名版本 " + std::string(version);
}

std::string relay_not_resolved() {
  return "找不到中转站的地址（域名解析失败）：请检查网络连接和 DNS 设置，稍后再试";
}

std::string relay_not_connected() { return "连不上中转站：请检查网络连接和防火墙，稍后再试"; }

// The argument is in seconds while --timeout takes milliseconds, so the default of 20000 has to
// arrive here as 20.
std::string relay_timed_out(std::uint64_t seconds) {
  return "中转站 " + std::to_string(seconds) +
         " 秒内没有回答：网络慢时可以用 --timeout 放宽时限，或稍后再试";
}

std::string relay_tls_failed() {
  return "和中转站的加密连接没有建立（证书或 TLS 出错）：请检查系统时间和代理设置";
}

std::string relay_unreachable() { return "连不上中转站：请检查网络连接，稍后再试"; }

std::string slot_without_key() { return "没有保存 Key，不检查"; }

std::string key_works(std::size_t model_count) {
  return "可用，配置里的 " + std::to_string(model_count) + " 个模型中转站都有";
}

// The count is taken from the list itself, so the number and the names cannot disagree. An empty
// list would read as 0 missing models; key_works is the text for that case.
std::string key_works_models_missing(const std::vector<std::string>& missing) {
  return "可用，但中转站没有列出配置里的 " + std::to_string(missing.size()) + " 个模型：" +
         list_names(missing);
}

// Here status is ready-made text, unlike the int of endpoint_server_error: "HTTP 401" comes out as
// （HTTP 401）, and a bare "401" would lose its HTTP.
std::string key_refused(std::string_view status) {
  return "Key 被中转站拒绝（" + std::string(status) +
         "）：请到中转站的 Key 管理页重新复制 Key，再运行 keyloom-cli apply";
}

std::string relay_server_error(std::string_view status) {
  return "中转站出错（" + std::string(status) + "）：这不是 Key 的问题，请稍后再试";
}

// Kept apart from key_refused because it is the proxy that asks for a login. Copying the key
// again, as key_refused advises, would not help.
std::string proxy_wants_login(std::string_view status) {
  return "代理要求登录（" + std::string(status) + "）：请检查代理设置";
}

std::string relay_bad_status(std::string_view status) {
  return "中转站的回答不对（" + std::string(status) + "）：请稍后再试；一直这样的话请联系中转站";
}

std::string relay_answer_not_json() {
  return "中转站的回答不是 JSON（可能是代理或网关的网页）：请检查网络和代理设置，稍后再试";
}

std::string relay_answer_not_model_list() {
  return "中转站的回答不是模型列表：请稍后再试；一直这样的话请联系中转站";
}

std::string relay_answer_too_large(std::uint64_t mib) {
  return "中转站的回答超过 " + std::to_string(mib) + " MiB：请稍后再试";
}

std::string asking_relay(std::size_t keys) {
  return "正在向中转站询问 " + std::to_string(keys) + " 个 Key……";
}

std::string relay_line(std::string_view origin) { return "中转站：" + std::string(origin); }

std::string keys_refused(const std::vector<std::string>& labels) {
  return list_names(labels) + " 的 Key 被中转站拒绝。";
}

// Says outright that the key may be fine, so a slot whose check failed on the way must not be
// listed under keys_refused, which blames the key.
std::string keys_not_checked(const std::vector<std::string>& labels) {
  return list_names(labels) + " 的 Key 没能检查：问题在中转站、网络或代理，不一定是 Key 的问题。";
}

std::string exists_mark() { return "（已存在）"; }

std::string unreadable_mark(std::string_view why) { return "（读不出：" + std::string(why) + "）"; }

std::string missing_mark() { return "（还没有）"; }

// The mark follows the path with no space. exists_mark, unreadable_mark and missing_mark bring
// their own full-width brackets, and an empty mark leaves just the path.
std::string config_file_line(std::string_view path, std::string_view mark) {
  return "配置文件：" + std::string(path) + std::string(mark);
}

std::string full_path_line(std::string_view path) { return "完整路径：" + std::string(path); }

std::string nested_too_deep(std::size_t levels) {
  return "文件嵌套超过 " + std::to_string(levels) + " 层，已保存的 Key 没有读出";
}

std::string not_strict_json_keys() { return "文件不是严格 JSON，已保存的 Key 没有读出"; }

std::string models_column(std::size_t models) {
  // In UTF-8 the fixed part takes 12 bytes, which leaves 19 for digits and one for the terminator,
  // far more than a model count needs. snprintf cuts a longer text off instead of writing past the
  // end.
  char text[32];
  // The width of 2 lines up the column for counts up to 99: 3 gives " 3 个模型  " and 12 gives "12
  // 个模型  ". The two trailing spaces separate it from the next column.
  std::snprintf(text, sizeof text, "%2zu 个模型  ", models);
  return text;
}

std::string key_saved(std::string_view masked) { return "已保存 " + std::string(masked); }

std::string key_not_saved() { return "未保存"; }

// The id only where it differs from the name.
std::string effective_model(std::string_view name, std::string_view id, std::string_view source) {
  // The bracket opened here is closed in the return, so the id and the source share one pair. Name
  // M, id p/m and source F give "M（p/m，设在 F）"; if name and id are both p/m, the result is "p/m（设在
  // F）".
  std::string out = "OpenCode 实际会用的模型：" + std::string(name) + "（";
  if (name != id) out += std::string(id) + "，";
  return out + "设在 " + std::string(source) + "）";
}

// It speaks of the settings pointed out above, so it only makes sense after those have been
// printed.
std::string model_unusable_advice() {
  return "这个模型所在的供应商没有可用的 Key、没有这个模型，或被隐藏了，OpenCode 用不了它：\n"
         "请运行 keyloom-cli apply 填入这个槽位的 Key，或改掉上面指出的设置。";
}

std::string no_default_model() {
  return "OpenCode 实际会用的模型：没有设定（由 OpenCode 自己挑选）";
}

std::string applied(bool unchanged, std::string_view model) {
  // The std::string around the conditional is needed: both arms are literals, and two char
  // pointers cannot be added.
  return std::string(unchanged ? "配置没有变化" : "配置完成") + "，默认模型 " + std::string(model) +
         "。";
}

std::string backed_up_as(std::string_view backup) {
  return "原文件已备份为 " + std::string(backup);
}

std::string kept_own_settings(std::string_view kept_copy) {
  return "原文件里有你自己的设置，另存为 " + std::string(kept_copy) +
         "（不参与备份轮换，另存的原设置保留最新的五份）";
}

std::string not_carried(std::string_view names) { return "未保留：" + std::string(names); }

// Takes the names already joined into one text, unlike keys_refused, which takes a list. With no
// names the sentence would lose its subject, so it is for the case where at least one slot is
// empty.
std::string slots_without_key(std::string_view names) {
  return std::string(names) + " 没填 Key，对应的模型暂时用不了。";
}

std::string restart_to_apply() { return "OpenCode 已经打开的话，重启后生效。"; }

std::string config_unreadable(std::string_view why) {
  return "配置文件读不出：" + std::string(why);
}

std::string no_config_yet() { return "还没有配置文件：先运行 keyloom-cli apply"; }

std::string config_breaks_opencode() {
  return "配置文件不是 OpenCode 能读的 JSON，它会报错、不能启动：运行 keyloom-cli apply "
         "重写它（原文件会先备份）";
}

std::string no_saved_key() { return "配置文件里没有已保存的 Key"; }

std::string layer_breaks_opencode() {
  return "有配置层 OpenCode 读不了，它会报错、不能启动：改正上面指出的文件或环境变量";
}

std::string overridden_elsewhere() { return "别的配置层会覆盖或读不出，见上面的注意事项"; }

std::string no_default_model_set() { return "没有设定默认模型"; }

std::string effective_model_unusable(std::string_view name) {
  return "OpenCode 实际会用的模型 " + std::string(name) +
         " 用不了（没有可用的 Key、供应商里没有这个模型，或供应商被隐藏）";
}

// The newest backup only when there is one (`newest` empty otherwise).
std::string backups_line(std::size_t rotated, std::string_view newest, std::string_view newest_time,
                         std::size_t kept) {
  // With 3 rotated backups, newest N of time T and 2 kept copies, the line reads "备份：3 份，最新
  // N（T）；另存的原设置 2 份". With nothing at all it is just "备份：0 份".
  std::string out = "备份：" + std::to_string(rotated) + " 份";
  if (!newest.empty())
    out += "，最新 " + std::string(newest) + "（" + std::string(newest_time) + "）";
  // Kept copies are counted apart from the rotated backups, and the part is left out at zero. It
  // can appear without the newest backup, since the two conditions are independent.
  if (kept > 0) out += "；另存的原设置 " + std::to_string(kept) + " 份";
  return out;
}

std::string doctor_ok() { return "结论：OpenCode 会用 Keyloom 写的模型和中转站。"; }

std::string doctor_not_ok() { return "结论：OpenCode 不会完全按 Keyloom 写的设置工作："; }

std::string key_prompt_text(std::string_view label) {
  return std::string(label) + " Key（回车留空）：";
}

// saved_tail is printed whole after the "…", so it must already be cut down to the last
// characters. Passing the full key would put it on the screen.
std::string key_prompt_text(std::string_view label, std::string_view saved_tail) {
  return std::string(label) + " Key（已保存 …" + std::string(saved_tail) +
         "，回车保留，输入 - 清空）：";
}

std::string too_many_bad_keys(std::string_view label, int tries) {
  return std::string(label) + " Key 连续 " + std::to_string(tries) +
         " 次格式不对，没有写入任何文件。";
}

std::string stdin_is_utf16() { return "标准输入是 UTF-16 编码，读不了：请存成 UTF-8 再输入"; }

// Has no closing punctuation because it serves as the `where` of the three functions below. Two of
// them add a colon, and line_not_understood goes straight on: "标准输入第 2 行看不懂：…".
std::string stdin_line(std::size_t number) {
  return "标准输入第 " + std::to_string(number) + " 行";
}

std::string line_not_understood(std::string_view where, std::string_view slot_ids) {
  return std::string(where) + "看不懂：每行应为 槽位=Key，槽位是 " + std::string(slot_ids) +
         " 之一";
}

std::string slot_given_twice(std::string_view where, std::string_view slot_id) {
  return std::string(where) + "：" + std::string(slot_id) + " 已经给过了";
}

std::string line_problem(std::string_view where, std::string_view problem) {
  return std::string(where) + "：" + std::string(problem);
}

}  // namespace keyloom::cli

namespace keyloom::cli {
namespace {

// The proxy as the user set it, and where.
std::string proxy_name(const http::ProxyUsed& proxy) {
  using Source = http::ProxyUsed::Source;
  // There is no default case, so a compiler that checks switches over enums can report a newly
  // added source that has no wording yet.
  switch (proxy.source) {
    case Source::kSystem:
      // The url is passed through terminal_text before it is shown. The other arguments in these
      // functions are joined in as they come.
      return "代理服务器 " + terminal_text(proxy.url) + "（系统的代理设置）";
    case Source::kGiven:
      return "代理服务器 " + terminal_text(proxy.url);
    // Names only the environment variables and leaves proxy.url out, so a caller should not expect
    // the address in this case.
    case Source::kVariables:
      return "代理服务器（HTTPS_PROXY 等环境变量所设）";
    // Leaves the switch for the plain name below. That return also covers a value outside the
    // enumerators, so the function cannot run off its end.
    case Source::kNone:
      break;
  }
  return "代理服务器";
}

}  // namespace

// proxy_name ends without a verb and this supplies the rest, so both proxy sentences name the
// proxy in the same way.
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
  // This text, the next two and the two estimates end their own line. The why_ texts and the
  // problems further down add no newline, because they are put inside other lines.
  return "OpenCode：" + line + " " + version + "（" + path + "），结论按它自己的回答\n";
}
std::string opencode_not_asked(const std::string& line, const std::string& version,
                               const std::string& path, const std::string& why) {
  // The reason goes in just before the newline, as in "…，没有问它：版本 V 太旧，从 F 起才能这样问它". One that ended
  // in a newline would leave an empty line.
  return "OpenCode：" + line + " " + version + "（" + path + "），没有问它：" + why + "\n";
}
std::string opencode_not_found() { return "OpenCode：没有找到\n"; }
std::string estimate_for_line(const std::string& line) {
  return "结论是按 " + line + " 的规则估计的。\n";
}
// Used when no single line's rules can be chosen. It states the stricter test: the settings count
// as fine only if both lines would use them.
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
// The version found comes first, then the first one that can be asked. Both are strings, so
// swapping them compiles and turns the sentence around.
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
// The model OpenCode uses comes first and the one Keyloom wrote second, the order in which the
// sentence contrasts them.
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
// A bracketed suffix that names where a setting comes from. It brings no space or newline, so it
// can follow a problem directly.
std::string set_by(const std::string& source, const std::string& member) {
  return "（来自 " + source + " 的 " + member + "）";
}
// Puts the name of an OpenCode line before a problem, so that a finding under one set of rules can
// be told from the same finding under the other.
std::string line_says(const std::string& line, const std::string& problem) {
  return line + "：" + problem;
}

// A bare reason without a subject, short enough to fill in why_no_answer: "它没有回答：超时".
std::string timed_out() { return "超时"; }
std::string output_too_long() { return "输出太多"; }

// Names a different program, keyloom-cli-ask, which doctor starts. It ends with its own newline.
std::string ask_usage() {
  return "用法：keyloom-cli-ask OPENCODE 的路径（由 keyloom-cli doctor 启动）\n";
}

}  // namespace keyloom::cli::messages

namespace keyloom::cli {

// Starts with the same 未保存 as key_not_saved, so the summary counts a reference as no key, then
// says why the field is not empty.
std::string key_reference_state() { return "未保存（apiKey 里有 {env: 或 {file:，不是 Key）"; }

// The label appears twice, as the owner of the apiKey and in the advice on which key to enter
// again. The text says what OpenCode does with such a reference, since the file looks filled in.
std::string key_reference_problem(std::string_view label) {
  return std::string(label) +
         " 的 apiKey 里有 {env: 或 {file:：OpenCode 会把本机的环境变量或文件内容当作 Key "
         "发给中转站。运行 keyloom-cli apply 重新填入 " +
         std::string(label) + " Key";
}

}  // namespace keyloom::cli
