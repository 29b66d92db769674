// The command-line tool's texts: its help, and every sentence it prints as a
// function of its own, so that both platforms' files say them in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"

namespace keyloom::cli {

// The help texts, from "用法：" on.
inline constexpr std::string_view kToolHelp =
    "用法：keyloom-cli <子命令> [选项]\n"
    "      keyloom-cli --version\n"
    "\n"
    "把中转站的 API Key 写进 OpenCode 的配置文件 opencode.json，与窗口里的「一键配置」相同。\n"
    "\n"
    "子命令：\n";

// The second half of the tool's help. kToolHelp stops right after the "子命令：" heading and this one
// opens with a blank line, so the list of subcommands belongs between them. The exit codes given
// here are what scripts rely on.
inline constexpr std::string_view kToolHelpTail =
    "\n"
    "每个子命令都可以加 --help 查看用法；--version 显示版本。\n"
    "退出码：0 成功；1 操作失败（原因见标准错误）；2 用法错误。\n";

// The search order is part of what the text promises, and kDoctorHelp points here instead of
// repeating it, so a change to the lookup must be made in this text. The option column counts a
// Chinese character as two columns: "--dir 文件夹" with three spaces ends where "--json" with nine
// does.
inline constexpr std::string_view kStatusHelp =
    "用法：keyloom-cli status [--json] [--show-keys] [--dir 文件夹]\n"
    "\n"
    "显示 OpenCode 配置文件的位置、是否存在，每个槽位的模型数和已保存的 Key（只显示\n"
    "前缀和末四位，如 sk-…3333），以及 OpenCode 还会读取、并会覆盖这里设置的其他配置\n"
    "和 OpenCode 实际会用的模型（默认 agent 的模型，否则 model）。\n"
    "\n"
    "按 OpenCode 自己的顺序查找：配置文件夹的 config.json、opencode.json、opencode.jsonc；\n"
    "OPENCODE_CONFIG 指定的文件；从 git 根目录（没有 git 时从根目录）到启动文件夹每一层的\n"
    "opencode.json、opencode.jsonc；沿途的 .opencode 文件夹、~/.opencode、OPENCODE_CONFIG_DIR；\n"
    "OPENCODE_CONFIG_CONTENT；最后是系统托管配置（Linux 上是 /etc/opencode，Windows 上是\n"
    "%ProgramData%\\opencode），它优先于一切。\n"
    "{env:…} 和 {file:…} 先按 OpenCode 的方式展开再比较；与 Keyloom 相同的值、另外加的模型\n"
    "不算覆盖。\n"
    "\n"
    "选项：\n"
    "  --json         输出窗口收到的 JSON，另加 overrides 和 effectiveModel\n"
    "  --show-keys    显示完整的 Key\n"
    "  --dir 文件夹   按 OpenCode 在这个文件夹里启动来判断（默认当前文件夹）\n"
    "  -h, --help     显示本帮助\n";

inline constexpr std::string_view kDoctorHelp =
    "用法：keyloom-cli doctor [--json] [--dir 文件夹]\n"
    "\n"
    "检查 OpenCode 会不会用 Keyloom 写的设置：配置文件、各槽位的 Key（只显示末四位）、\n"
    "会覆盖它的其他配置（查找顺序见 status --help）、OpenCode 实际会用的模型，以及备份。\n"
    "OpenCode 不会用 Keyloom 写的模型或中转站时（被覆盖、被隐藏、读不出，或有配置层\n"
    "会让 OpenCode 报错不能启动），退出码为 1，并列出原因。\n"
    "\n"
    "结论来自用户自己的 OpenCode：像终端那样找 opencode（PATH、npm 的全局目录、\n"
    "~/.opencode/bin），由 opencode --version 得知是 OpenCode 1 还是 2。OpenCode 1 在这个\n"
    "文件夹里以 serve --pure 启动（不运行插件、不联网、只听 127.0.0.1、随机密码，最多 15 秒），\n"
    "它自己说出用哪个模型、哪些供应商和 Key（Key 只比较，不显示）。OpenCode 2 的每种问法都会\n"
    "运行插件，所以不问它，按 OpenCode 2 的规则估计；没找到 OpenCode 时按两者的规则估计，\n"
    "两者都会用 Keyloom 的设置才算没问题。\n"
    "不在估计之内：远程的 well-known 配置和组织配置（OpenCode 2 存在它的数据库里）。\n"
    "\n"
    "选项：\n"
    "  --json         以 JSON 输出（status --json 的内容，另加 backups、problems、ok，\n"
    "                 以及 opencode：path、version、line、asked，没问它时还有 why）\n"
    "  --dir 文件夹   按 OpenCode 在这个文件夹里启动来判断（默认当前文件夹）\n"
    "  -h, --help     显示本帮助\n";

// An empty answer means opposite things in the two ways of input. At a terminal Enter keeps the
// saved key, while a piped "openai=" clears it; leaving the line out is what keeps it. "-" clears
// in both. The slot id openai belongs to the slot the prompts call ChatGPT. The three tries repeat
// kKeyTries from key_prompt.h and must be changed along with it.
inline constexpr std::string_view kApplyHelp =
    "用法：keyloom-cli apply [--json]\n"
    "\n"
    "读入各槽位的 Key，写入 OpenCode 配置。已有文件内容不同时先备份（保留最新五份），\n"
    "内容相同则什么也不写。\n"
    "\n"
    "标准输入是终端时，依次询问 Gemini、ChatGPT、Claude 的 Key，输入不回显。已保存 Key 的槽位\n"
    "显示它的末四位：直接回车保留，输入 - 清空；没有 Key 的槽位直接回车留空。每个 Key 输入后\n"
    "马上检查格式，不对就重新询问（每个槽位最多三次）。\n"
    "\n"
    "否则从标准输入读取，每行一个，空行忽略：\n"
    "  gemini=Key\n"
    "  openai=Key\n"
    "  claude=Key\n"
    "只改动给出的槽位：没给的槽位保留已保存的 Key（和终端里直接回车一样），\n"
    "写成 槽位= 或 槽位=- 则清空它。= 两边可以有空格。\n"
    "所有看不懂的行和格式不对的 Key 一起报告（带行号）。\n"
    "原文件里有 Keyloom 不会写的设置时，另存一份不参与备份轮换的副本（.kept，保留最新的五份），\n"
    "并列出没有保留的项。\n"
    "OpenCode 还会读取的其他配置（见 status）覆盖这里的设置时，写入后一并列出，\n"
    "并说出 OpenCode 实际会用的模型（--json 的 effectiveModel）。\n"
    "\n"
    "Key 不能写在命令行参数里：命令行参数会出现在进程列表中，别的用户也看得到。\n"
    "\n"
    "选项：\n"
    "  --json      输出窗口收到的同一份 JSON 结果\n"
    "  -h, --help  显示本帮助\n";

// The two limits are separate: five rotated backups and five .kept copies, so up to ten files can
// be listed. The same numbers appear in kApplyHelp, and the five for kept copies also in
// kept_own_settings.
inline constexpr std::string_view kBackupsHelp =
    "用法：keyloom-cli backups [--json]\n"
    "\n"
    "列出配置文件旁的备份（最多保留五份）和另存的原设置（.kept，另外保留最新的五份），\n"
    "最新的在前，时间为 UTC。\n"
    "\n"
    "选项：\n"
    "  --json      以 JSON 数组输出（name、modified、kept）\n"
    "  -h, --help  显示本帮助\n";

// The JSON names mirror the plain sentences: unchanged goes with restore_unchanged, backup with
// backed_up_before_restore and keptCopy with kept_before_restore. The current file is backed up
// first, so a restore can itself be undone.
inline constexpr std::string_view kRestoreHelp =
    "用法：keyloom-cli restore [--json] <备份名或路径>\n"
    "\n"
    "用一个备份或另存的原设置（backups 列出的文件名，或它在配置文件夹里的路径）替换\n"
    "配置文件；当前文件先备份。\n"
    "\n"
    "选项：\n"
    "  --json      以 JSON 输出结果（path、restored、backup、unchanged、keptCopy）\n"
    "  -h, --help  显示本帮助\n";

// The help text of `update` (both programs show it).
inline constexpr std::string_view kUpdateHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "      keyloom-cli update verify [--pubkey B64] --signature B64 --version 版本 <文件>\n"
    "\n"
    "  check   和窗口一样询问更新服务是否有新版本（不下载、不安装）\n"
    "  verify  校验更新文件的 minisign 签名和签名版本，与安装前的检查相同\n"
    "\n"
    "各自加 --help 查看详细用法。\n";

// The help text of `update verify`.
inline constexpr std::string_view kVerifyHelp =
    "用法：keyloom-cli update verify [--pubkey B64] --signature B64 --version 版本 <文件>\n"
    "\n"
    "按安装更新前的规则校验文件：minisign 签名必须有效，且签名里的版本必须等于 --version。\n"
    "\n"
    "选项：\n"
    "  --pubkey B64     minisign 公钥文件的 base64，默认为程序内置的更新公钥\n"
    "  --signature B64  签名文件（.minisig）的 base64，即清单里的 signature\n"
    "  --version 版本   清单宣布的版本\n"
    "  -h, --help       显示本帮助\n";

// Exit code 1 covers both a refused key and one that could not be checked; only the output tells
// them apart. The promise that no key appears in it also binds the detail field of the JSON. The
// default of 20000 ms is repeated in kUpdateCheckHelp.
inline constexpr std::string_view kCheckHelp =
    "用法：keyloom-cli check [--json] [--timeout 毫秒]\n"
    "\n"
    "用每个已保存的 Key 向中转站请求模型列表（各槽位用自己的协议：Gemini 用 x-goog-api-key，\n"
    "ChatGPT 用 Authorization: Bearer，Claude 用 x-api-key），逐个说明结果和下一步：可用（以及\n"
    "配置里的模型中转站是否都有）、Key 被拒绝，或是问题出在中转站、网络、代理（这时不一定是\n"
    "Key 的问题）。没有保存 Key 的槽位不检查。输出里从不出现 Key。\n"
    "\n"
    "退出码：0 已保存的 Key 都可用；1 有 Key 被拒绝或没能检查（或读取配置失败）；2 用法错误。\n"
    "\n"
    "选项：\n"
    "  --json          以 JSON 输出（origin，slots 里每个槽位的 id、label、result、status、\n"
    "                  message、missingModels、detail）\n"
    "  --timeout 毫秒  每个请求的时间上限，默认 20000\n"
    "  -h, --help      显示本帮助\n";

// The help text of `update check`.
inline constexpr std::string_view kUpdateCheckHelp =
    "用法：keyloom-cli update check [--json] [--timeout 毫秒]\n"
    "\n"
    "和窗口一样向更新服务询问是否有新版本（不下载、不安装）。\n"
    "\n"
    "选项：\n"
    "  --json          以 JSON 输出；没有新版本时输出 null，检查失败时输出\n"
    "                  {\"error\": {message, detail, endpoints}}（每个更新地址的原因）\n"
    "  --timeout 毫秒  每个请求的时间上限，默认 20000\n"
    "  -h, --help      显示本帮助\n";

// The subcommands' one-line summaries in the tool's help.
inline constexpr std::string_view kStatusSummary = "显示配置文件的位置和各槽位是否已保存 Key";
// Like the other summaries it has no name, indent or newline; whatever prints the list has to add
// them.
inline constexpr std::string_view kApplySummary = "读入 Key 并写入配置（覆盖前自动备份）";
inline constexpr std::string_view kDoctorSummary = "检查 OpenCode 会不会用 Keyloom 写的设置";
inline constexpr std::string_view kBackupsSummary = "列出配置文件的备份，最新的在前";
inline constexpr std::string_view kRestoreSummary = "用一个备份恢复配置文件";
// This is the top-level `check`, which tries the saved keys. `update check` has its own summary
// below and looks for a new version.
inline constexpr std::string_view kCheckSummary = "用已保存的 Key 向中转站试一下，看是否可用";
// Covers both halves of `update` in one line; the two constants after it describe them one by one.
inline constexpr std::string_view kUpdateSummary = "检查更新；校验更新文件的签名";
inline constexpr std::string_view kUpdateCheckSummary = "检查是否有新版本";
inline constexpr std::string_view kUpdateVerifySummary = "校验更新文件的签名和签名版本";

// Reading the terminal's mode failed (before a hidden prompt).
std::string terminal_settings_failed(std::string_view reason);
// Reading a typed line failed.
std::string terminal_input_failed(std::string_view reason);
// A signal other than a stop ended the prompt.
std::string terminal_interrupted();
// Starting a sibling program failed; ends with a new line, as printed.
std::string sibling_start_failed(std::string_view program, std::string_view reason);

// `update check`: why an endpoint gave no release, the failure as a whole,
// and what it found.
std::string endpoint_bad_manifest();
// The update service's errors take the HTTP status as a number and add "HTTP" themselves, while
// the relay's take finished text.
std::string endpoint_server_error(int status);
std::string endpoint_bad_answer(int status);
std::string endpoint_not_resolved();
std::string endpoint_not_connected();
std::string endpoint_timed_out();
std::string endpoint_tls_failed();
// The general wording for when none of the more exact network reasons above applies.
std::string endpoint_no_answer();
std::string update_check_failed();
// The failure with its one reason, or with a line per endpoint.
std::string update_check_failed(std::string_view detail);
// Expects lines built with endpoint_line, which are indented but have no newline of their own.
std::string update_check_failed(const std::vector<std::string>& endpoint_lines);
std::string endpoint_line(std::string_view host, std::string_view reason);
std::string timeout_not_positive();
// A whole sentence with its full stop, unlike new_version, which is left open so that released_on
// can follow.
std::string already_latest(std::string_view version);
std::string new_version(std::string_view version, std::string_view current);
std::string released_on(std::string_view date);
std::string unknown_update_subcommand();

// The tool as a whole.
std::string missing_subcommand();
// shown_word is joined on directly, so it has to bring its own separator.
std::string unknown_subcommand(std::string_view shown_word);
std::string command_out_of_memory();
std::string stdout_write_failed();
// Puts "keyloom-cli" and the command before a message, so the message itself should not name them
// again.
std::string usage_failure(std::string_view command, std::string_view message);
// The reason may be empty; the sentence then ends without a colon.
std::string own_location_unknown(std::string_view reason);

// Arguments.
std::string unknown_option(std::string_view option);
std::string option_without_value(std::string_view option);
std::string extra_arguments();
std::string not_a_folder(std::string_view dir);
std::string missing_update_subcommand();
std::string missing_option(std::string_view option);

// Backups and restoring one.
std::string no_backups_yet();
// A suffix for a list entry, to tell kept copies from rotated backups.
std::string kept_copy_mark();
std::string missing_backup_name();
// For a restore that found the same content already in place. The other three report a restore
// that did change the file, and the two about earlier content depend on what was saved first.
std::string restore_unchanged(std::string_view restored);
std::string restored_from(std::string_view restored);
std::string backed_up_before_restore(std::string_view backup);
std::string kept_before_restore(std::string_view kept_copy);
std::string file_line(std::string_view path);

// Reading the keys.
std::string keys_on_command_line();
// Says that no file was written, so it may only be used for a cancel that comes before the first
// write.
std::string cancelled_nothing_written();
std::string stdin_read_failed();
std::string stdin_too_large();

// `update verify`.
std::string not_an_update_file();
std::string missing_file_to_verify();
// Takes the signed version, and is only for a file that passed both the signature and the version
// check, as it opens with OK.
std::string signature_valid(std::string_view path, std::string_view version);

// `check`: why the relay could not be asked, what each slot's answer says, and
// the summary of the failures.
std::string relay_not_resolved();
std::string relay_not_connected();
// In whole seconds, not the milliseconds of --timeout.
std::string relay_timed_out(std::uint64_t seconds);
std::string relay_tls_failed();
// The general case beside relay_not_connected; it leaves the firewall out of its advice, since the
// cause is less certain.
std::string relay_unreachable();
std::string slot_without_key();
// The number of models in the config, all of which the relay listed. If even one is missing,
// key_works_models_missing is the right text.
std::string key_works(std::size_t model_count);
std::string key_works_models_missing(const std::vector<std::string>& missing);
// The only slot result that blames the key and tells the user to copy it again. Its slots belong
// in keys_refused, while those of the server, proxy and network failures belong in
// keys_not_checked.
std::string key_refused(std::string_view status);
std::string relay_server_error(std::string_view status);
std::string proxy_wants_login(std::string_view status);
std::string relay_bad_status(std::string_view status);
std::string relay_answer_not_json();
std::string relay_answer_not_model_list();
// The limit in MiB, not bytes: 4 reads as "超过 4 MiB".
std::string relay_answer_too_large(std::uint64_t mib);
// Counts the keys that are asked about. Slots without a key are not checked, so they do not belong
// in the number.
std::string asking_relay(std::size_t keys);
std::string relay_line(std::string_view origin);
std::string keys_refused(const std::vector<std::string>& labels);
std::string keys_not_checked(const std::vector<std::string>& labels);

// What `status` and `apply` print about the file, the slots and the model.
std::string exists_mark();
// One of three marks for the same place in config_file_line: the file exists, cannot be read or is
// not there yet.
std::string unreadable_mark(std::string_view why);
std::string missing_mark();
std::string config_file_line(std::string_view path, std::string_view mark);
std::string full_path_line(std::string_view path);
std::string nested_too_deep(std::size_t levels);
std::string not_strict_json_keys();
// A fixed-width cell with its own trailing gap, so the next column can be appended directly.
std::string models_column(std::size_t models);
// Masks nothing itself. The caller passes the shortened form, such as sk-…3333, or the full key
// where --show-keys asks for it.
std::string key_saved(std::string_view masked);
std::string key_not_saved();
// Takes three strings of the same type in the order name, id, source; a mix-up would compile and
// read wrongly.
std::string effective_model(std::string_view name, std::string_view id, std::string_view source);
std::string model_unusable_advice();
std::string no_default_model();
// The flag is true when the file already had this content. That only changes the opening words;
// the default model is named either way.
std::string applied(bool unchanged, std::string_view model);
std::string backed_up_as(std::string_view backup);
std::string kept_own_settings(std::string_view kept_copy);
// The names arrive as one joined text, as they do for slots_without_key.
std::string not_carried(std::string_view names);
std::string slots_without_key(std::string_view names);
std::string restart_to_apply();

// `doctor`: the problems it finds, the backups line and its conclusion.
std::string config_unreadable(std::string_view why);
// Tells the user to run apply first, so it is for a file that is not there, not for one that
// config_unreadable describes.
std::string no_config_yet();
std::string config_breaks_opencode();
std::string no_saved_key();
std::string layer_breaks_opencode();
// Points to notices printed above it, as layer_breaks_opencode does, so doctor has to print those
// before its list of problems.
std::string overridden_elsewhere();
std::string no_default_model_set();
std::string effective_model_unusable(std::string_view name);
// newest_time is used only when newest is not empty, so a caller without backups may pass anything
// for it. kept is counted apart from rotated.
std::string backups_line(std::size_t rotated, std::string_view newest, std::string_view newest_time,
                         std::size_t kept);
std::string doctor_ok();
// Ends with a colon, so at least one problem has to be printed after it.
std::string doctor_not_ok();

// Typing or piping the keys.
std::string key_prompt_text(std::string_view label);
// The overload for a slot with a saved key. Its wording has to match how answers are taken: Enter
// keeps, "-" clears.
std::string key_prompt_text(std::string_view label, std::string_view saved_tail);
// Says that nothing was written, so the prompts must be finished for every slot before the file is
// touched.
std::string too_many_bad_keys(std::string_view label, int tries);
std::string stdin_is_utf16();
// Numbers are printed as given, so the caller counts from 1. The result is the `where` of the next
// three functions.
std::string stdin_line(std::size_t number);
std::string line_not_understood(std::string_view where, std::string_view slot_ids);
std::string slot_given_twice(std::string_view where, std::string_view slot_id);
// For a line that names a slot correctly but has some other fault, such as a malformed key; the
// problem is a text made elsewhere.
std::string line_problem(std::string_view where, std::string_view problem);

// A request that failed at its proxy: "代理服务器 http://10.0.0.1:3128（系统的
// 代理设置）连不上或拒绝了连接：请检查代理设置", the proxy named as the user set it.
std::string proxy_failed(const http::ProxyUsed& proxy);
// The same for the relay's key check.
std::string proxy_failed_for_relay(const http::ProxyUsed& proxy);

// A slot whose apiKey in the file holds an OpenCode reference: its state in
// the summary, and what doctor names as the cause.
std::string key_reference_state();
// Takes the slot's label as the prompts show it, since the advice tells the user which key to
// enter again.
std::string key_reference_problem(std::string_view label);

}  // namespace keyloom::cli

namespace keyloom::cli::messages {

std::string opencode_asked(const std::string& line, const std::string& version,
                           const std::string& path);
// `why` takes one of the why_ texts below, which state a reason without a newline of their own.
std::string opencode_not_asked(const std::string& line, const std::string& version,
                               const std::string& path, const std::string& why);
std::string opencode_not_found();
std::string estimate_for_line(const std::string& line);
// For when no OpenCode was found, so the rules of both lines have to be satisfied.
std::string estimate_for_both_lines();

std::string why_none_found();
std::string why_version_unknown(const std::string& output);
// `first` is the earliest version that can be asked, not the newest one available.
std::string why_too_old(const std::string& version, const std::string& first);
std::string why_unknown_line(const std::string& version);
std::string why_opencode_two_runs_plugins();
std::string why_not_started(const std::string& reason);
// Accepts a short reason such as timed_out or output_too_long.
std::string why_no_answer(const std::string& reason);

std::string opencode_refuses(const std::string& error);
std::string default_agent_unknown(const std::string& name);
std::string default_agent_subagent(const std::string& name);
std::string default_agent_hidden(const std::string& name);
// `used` is what OpenCode picked and `written` what Keyloom put in the file; the two must not be
// swapped.
std::string model_differs(const std::string& used, const std::string& written);
std::string model_none();
std::string model_not_listed(const std::string& model);
std::string provider_not_loaded(const std::string& provider);
std::string provider_base_url(const std::string& provider, const std::string& url);
// Names only the provider. The key itself is left out, in keeping with the promise in kDoctorHelp
// that keys are compared but not shown.
std::string provider_key(const std::string& provider);
std::string provider_npm(const std::string& provider, const std::string& npm);
// `models` is one joined text of the missing ones, not a list.
std::string provider_models(const std::string& provider, const std::string& models);
// Built to be appended to a problem, whereas line_says is put in front of one.
std::string set_by(const std::string& source, const std::string& member);
std::string line_says(const std::string& line, const std::string& problem);

// Why OpenCode's answer was not had: what the bounds on it cut short.
std::string timed_out();
std::string output_too_long();

// For the helper keyloom-cli-ask, which doctor runs, not for keyloom-cli itself.
std::string ask_usage();

}  // namespace keyloom::cli::messages
