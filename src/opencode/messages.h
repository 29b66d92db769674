// File-system failures as the user reads them: "{action} {path} 失败：{OS text}"
// (base/messages.h's one format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/messages.h"

namespace keyloom::opencode {

// The window's write found the file changed since it was shown, and wrote nothing.
std::string file_changed_since_shown();

// A write or a creation that failed for want of room or on a read-only file
// system says first that nothing was changed, and names the folder instead of
// the internal file (a backup, a kept copy, a temporary) that failed:
// "没有写入，原来的文件都没有改动：{folder} 所在的磁盘满了……（{OS text}）".
std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);
std::string disk_full(const std::filesystem::path& folder, const std::error_code& ec);
std::string read_only(const std::filesystem::path& folder, const std::error_code& ec);

// A `{file:}` reference to something that is not a regular file (a named
// pipe, a device, a folder), which is never read.
std::string reference_not_a_file(const std::filesystem::path& path);

// What another configuration layer does to OpenCode, as the window and
// `doctor` say it. `where` names the layer ("~/x/opencode.json" or
// "环境变量 X"), `reads` is "注意：OpenCode 还会读取 {where}".

// Why a layer is not a configuration: reasons start with "不是".
inline constexpr std::string_view kExpectText = "文字";
inline constexpr std::string_view kExpectTextList = "文字列表";
inline constexpr std::string_view kExpectObject = "JSON 对象";
std::string not_a_configuration(std::string_view member, std::string_view expected);
std::string markdown_not_boolean(std::string_view key, std::string_view value);
// Why Keyloom did not read a layer.
std::string markdown_too_many(std::size_t limit);

// Keyloom's file is not read at all: `variable` moved OpenCode's folder to `dir`.
std::string file_not_read(std::string_view variable, std::string_view value, std::string_view dir,
                          std::string_view ours);
// A project layer OpenCode 2 skips instead of refusing the whole configuration.
std::string layer_skipped(std::string_view reads, std::string_view why);
// default_agent names an agent no prompt can start with.
std::string default_agent_unusable(std::string_view reads, std::string_view name,
                                   std::string_view why);
inline constexpr std::string_view kAgentUnknown = "没有定义";
inline constexpr std::string_view kAgentSubagent = "是子代理";
inline constexpr std::string_view kAgentHidden = "是隐藏的代理";
inline constexpr std::string_view kAgentDisabled = "已被停用";
// A provider's whitelist, blacklist or a model's status takes the model in effect away.
std::string model_removed(std::string_view reads, std::string_view member, std::string_view model);
// The placeholder key of an empty slot wins over the key `opencode auth login` saved.
std::string auth_key_unused(std::string_view provider, std::string_view auth_file);

// Why a linked configuration file is not followed.
std::string link_of_another_user(const std::filesystem::path& link, std::uint32_t owner,
                                 std::uint32_t user);

// The other layers could not be looked at for want of memory; a layer past
// the bound on all of them together was not read.
std::string layers_out_of_memory();
std::string layers_over_total(std::size_t max_bytes);
// What stands for a value set through {env:}/{file:} that cannot be shown
// as written (its layer reads only once they are resolved).
std::string reference_not_shown();

// The key rule's reasons beyond "格式不对", each beginning with the slot's label.
std::string key_too_long(std::string_view label, std::size_t max_bytes);
std::string key_invisible_character(std::string_view label, std::size_t position,
                                    std::string_view code_point);
std::string key_full_width_character(std::string_view label, std::size_t position,
                                     std::string_view character);
std::string key_reference_refused(std::string_view label);

// Every attempt to write found the file changed again meanwhile.
std::string write_kept_changing(const std::filesystem::path& path, std::size_t attempts);
// Notices of a write: the file changed under it (the replaced version kept,
// or not), it was a link, it had other names.
std::string changed_meanwhile_kept(std::string_view name, std::string_view kept_name);
std::string changed_meanwhile_not_kept(std::string_view name, std::string_view why,
                                       std::string_view replaced);
std::string wrote_through_link(std::string_view name, std::string_view target);
std::string other_hard_links(std::string_view name, std::size_t others);

// The keys.
std::string no_key_given();
std::string key_malformed(std::string_view label, std::string_view prefix);

// The configuration folder and the backups.
std::string no_home(std::string_view why);
std::string backup_outside_folder(std::string_view name, std::string_view folder);
std::string no_such_backup(std::string_view name);
std::string backup_not_regular(std::string_view name);

// OpenCode's other layers: where one is, why it cannot be read or parsed, and
// the notice of what it does to Keyloom's settings. `reads` is
// also_reads(where); names are listed with base's list_names.
std::string variable_layer(std::string_view variable);
std::string named_by_variable(std::string_view variable);
std::string managed_layer(std::string_view source);
std::string layer_too_large();
std::string not_regular_file();
std::string unreadable(std::string_view why);
std::string not_valid_json();
std::string not_json_object();
std::string also_reads(std::string_view where);
std::string member_notice(std::string_view reads, std::string_view member, std::string_view effect);
std::string overrides_ours();
std::string adds_models(std::string_view names);
std::string disables_providers(std::string_view names);
std::string omits_providers(std::string_view names);
// Why a layer is refused, after "但它": "不是…" as it stands, else a reference at fault.
std::string broken_reason(std::string_view broken);
std::string breaks_opencode(std::string_view reads, std::string_view broken);
std::string unreadable_before_ours(std::string_view reads, std::string_view why);
std::string unreadable_may_override(std::string_view reads, std::string_view why);

// {env:…} and {file:…} references.
std::string too_many_references(std::size_t limit);
std::string references_too_large();
std::string referenced_file_missing(std::string_view shown);
std::string referenced_file_too_large(std::string_view shown);
std::string referenced_file_unreadable(std::string_view shown, std::string_view why);

// What an internal fault says held and did not.
inline constexpr std::string_view kFaultSerialises = "JSON 可以序列化";
inline constexpr std::string_view kFaultTemplateParses = "内置模板是合法 JSON";

}  // namespace keyloom::opencode
