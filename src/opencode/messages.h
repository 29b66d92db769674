// File-system failures as the user reads them: "{action} {path} 失败：{OS text}"
// (base/messages.h's one format).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/messages.h"

namespace keyloom::opencode {

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec);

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
