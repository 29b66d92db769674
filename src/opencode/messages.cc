/*
 * Builds the Chinese sentences the user reads, from pieces the callers supply; the functions
 * return strings and keep no state. Many results are fragments meant to be joined: also_reads
 * opens a notice, its result goes in as `reads`, and a reason or an effect completes it. Wording
 * and punctuation at the joints therefore matter, since a fragment may rely on the blank or the
 * comma its neighbour brings. One prefix is even tested by code: broken_reason looks for "不是" at
 * the start of a reason.
 */
#include "opencode/messages.h"

#include <string>

#include "base/path_text.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

// The text says the file has been read again, so the caller has to reload it before showing this.
std::string file_changed_since_shown() {
  return "配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次";
}

// Promises that the original files are unchanged, so it fits only failures that come before a
// target is replaced.
std::string disk_full(const std::filesystem::path& folder, const std::error_code& ec) {
  return "没有写入，原来的文件都没有改动：" + path_text(folder) +
         " 所在的磁盘满了，请腾出一些空间后再试（" + error_text(ec) + "）";
}

std::string read_only(const std::filesystem::path& folder, const std::error_code& ec) {
  return "没有写入，原来的文件都没有改动：" + path_text(folder) +
         " 在只读的位置，写不进去，请去掉只读或换一个可写的位置后再试（" + error_text(ec) + "）";
}

// `action` is compared by its text with kRead. Reads skip the special cases, because a sentence
// about nothing having been written would make no sense for them.
std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec) {
  // Every write goes through a new file beside its target, so a failed one
  // has changed nothing.
  if (action != kRead) {
    // The parent is named because the failing path may be a temporary file the user has never
    // seen: for /x/.a.tmp the message says /x.
    if (is_disk_full(ec)) return disk_full(path.parent_path(), ec);
    if (is_read_only(ec)) return read_only(path.parent_path(), ec);
  }
  return step_failed(action, path_text(path), error_text(ec));
}

// No system error exists for this case, so the explanation takes the place of the error text in
// the common failure format.
std::string write_kept_changing(const std::filesystem::path& path, std::size_t attempts) {
  return step_failed(
      kWrite, path_text(path),
      "它一直在被别的程序改写（试了 " + std::to_string(attempts) + " 次），没有写入");
}

// The number of kept copies, five, is part of the wording; a change to how many are retained has
// to be made here as well.
std::string changed_meanwhile_kept(std::string_view name, std::string_view kept_name) {
  return "写入的同时 " + std::string(name) + " 被别的程序改过：被替换的那一版另存为 " +
         std::string(kept_name) + "（不参与备份轮换，另存的原设置保留最新的五份）";
}

// `replaced` tells the user where the other program's version still lies, the one way left to
// recover it.
std::string changed_meanwhile_not_kept(std::string_view name, std::string_view why,
                                       std::string_view replaced) {
  return "写入的同时 " + std::string(name) + " 被别的程序改过，被替换的那一版没能另存（" +
         std::string(why) + "），仍在 " + std::string(replaced);
}

std::string wrote_through_link(std::string_view name, std::string_view target) {
  return std::string(name) + " 是指向 " + std::string(target) +
         " 的链接：已写入它指向的文件，链接保留";
}

// `others` leaves out the name just written: a file with three hard links is reported with 2.
std::string other_hard_links(std::string_view name, std::size_t others) {
  return std::string(name) + " 还有 " + std::to_string(others) +
         " 个别的名字（硬链接）：只替换了这一个，别的名字仍是旧内容";
}

std::string no_key_given() { return "请至少填写一个 API Key"; }

std::string key_malformed(std::string_view label, std::string_view prefix) {
  return std::string(label) + " Key 格式不对：请粘贴以 " + std::string(prefix) + " 开头的完整 Key";
}

std::string no_home(std::string_view why) { return "找不到用户目录：" + std::string(why); }

// Names the keyloom-cli subcommand that lists backups, as no_such_backup does; renaming it means
// editing both texts.
std::string backup_outside_folder(std::string_view name, std::string_view folder) {
  return "只能恢复配置文件夹里的备份：" + std::string(name) + " 不在 " + std::string(folder) +
         " 里（keyloom-cli backups 列出可以恢复的备份）";
}

std::string no_such_backup(std::string_view name) {
  return "没有这个备份：" + std::string(name) + "（keyloom-cli backups 列出可以恢复的备份）";
}

std::string backup_not_regular(std::string_view name) {
  return "只能恢复普通文件：" + std::string(name);
}

// Usable as the `where` of also_reads; it starts with Chinese text, so no blank is put before it.
std::string variable_layer(std::string_view variable) {
  return "环境变量 " + std::string(variable);
}

std::string named_by_variable(std::string_view variable) {
  return "（环境变量 " + std::string(variable) + " 指定）";
}

std::string managed_layer(std::string_view source) { return "系统托管配置 " + std::string(source); }

// The figure is fixed text, not computed from kMaxLayerBytes, so the two have to be changed
// together.
std::string layer_too_large() { return "超过 1 MiB"; }

std::string not_regular_file() { return "不是普通文件"; }

std::string unreadable(std::string_view why) { return "读不出：" + std::string(why); }

// Like its neighbours for non-objects and invalid members, it must keep starting with "不是" for
// broken_reason to recognise it.
std::string not_valid_json() { return "不是合法的 JSON"; }

std::string not_json_object() { return "不是 JSON 对象"; }

// "读取 ~/x" but "读取环境变量 X": a blank only before Latin text.
std::string also_reads(std::string_view where) {
  // Chinese text in UTF-8 starts with a byte of 0x80 or more: "~" is 0x7E and gets the blank, "环"
  // starts with 0xE7 and does not. Without the cast, a signed char would make 0xE7 negative and so
  // pass as Latin.
  const bool latin = !where.empty() && static_cast<unsigned char>(where[0]) < 0x80;
  return "注意：OpenCode 还会读取" + std::string(latin ? " " : "") + std::string(where);
}

// Adds nothing between `member` and `effect`; the effects below bring their own leading blank and
// closing full stop.
std::string member_notice(std::string_view reads, std::string_view member,
                          std::string_view effect) {
  return std::string(reads) + "，其中的 " + std::string(member) + std::string(effect);
}

std::string overrides_ours() { return " 会覆盖这里的设置。"; }

std::string adds_models(std::string_view names) {
  return " 另外加了模型 " + std::string(names) + "，Keyloom 写的模型不受影响。";
}

std::string disables_providers(std::string_view names) {
  return " 会让 OpenCode 不用 " + std::string(names) + "。";
}

std::string omits_providers(std::string_view names) {
  return " 没有列出 " + std::string(names) + "，OpenCode 不会用它们。";
}

std::string broken_reason(std::string_view broken) {
  // A layer that does not parse says so itself ("不是…"); a broken reference is named one.
  const bool unparsed = broken.rfind("不是", 0) == 0;
  // "不是合法的 JSON" stays as it is, while "引用的文件 x 不存在" becomes "的引用有误：引用的文件 x 不存在". Both read on
  // from the "但它" in breaks_opencode.
  return (unparsed ? "" : "的引用有误：") + std::string(broken);
}

std::string breaks_opencode(std::string_view reads, std::string_view broken) {
  return std::string(reads) + "，但它" + broken_reason(broken) +
         "，OpenCode 读到它会报错，不能启动。";
}

// For a layer read before Keyloom's file: even unread, it cannot win, so the notice reassures.
// unreadable_may_override is for the case where that cannot be said.
std::string unreadable_before_ours(std::string_view reads, std::string_view why) {
  return std::string(reads) + "，但 Keyloom 读不出它（" + std::string(why) +
         "）；它在 Keyloom 的文件之前读取，覆盖不了这里的设置。";
}

std::string unreadable_may_override(std::string_view reads, std::string_view why) {
  return std::string(reads) + "，但 Keyloom 读不出它（" + std::string(why) +
         "），无法确认其中有没有覆盖这里的设置。";
}

std::string too_many_references(std::size_t limit) {
  return "引用超过 " + std::to_string(limit) + " 个";
}

// The limit is written out here, unlike in too_many_references, which prints the one it is given.
std::string references_too_large() { return "展开引用后超过 4 MiB"; }

std::string referenced_file_missing(std::string_view shown) {
  return "引用的文件 " + std::string(shown) + " 不存在";
}

std::string referenced_file_too_large(std::string_view shown) {
  return "引用的文件 " + std::string(shown) + " 超过 1 MiB";
}

std::string referenced_file_unreadable(std::string_view shown, std::string_view why) {
  return "读不出引用的文件 " + std::string(shown) + "：" + std::string(why);
}

// Takes the path itself and converts it here, where the neighbouring messages expect text already
// prepared for display.
std::string reference_not_a_file(const std::filesystem::path& path) {
  return "引用的 " + path_text(path) + " 不是普通文件（而是命名管道、设备或文件夹），不予读取";
}

// `expected` is a noun such as kExpectObject, placed directly after "应是".
std::string not_a_configuration(std::string_view member, std::string_view expected) {
  return "不是有效的配置：" + std::string(member) + " 应是" + std::string(expected);
}

// `value` is what front_matter returned, so the quotes around "yes" in the file do not show.
std::string markdown_not_boolean(std::string_view key, std::string_view value) {
  return "不是有效的配置：" + std::string(key) + " 应是 true 或 false，这里是 " +
         std::string(value);
}

// "其中" refers to the folder named before it, which is why markdown_layers puts the subfolder, not
// a file, into that layer.
std::string markdown_too_many(std::size_t limit) {
  return "其中的 .md 文件超过 " + std::to_string(limit) + " 个，后面的没有读";
}

std::string file_not_read(std::string_view variable, std::string_view value, std::string_view dir,
                          std::string_view ours) {
  // A relative XDG_CONFIG_HOME is explained separately: resolve_config_dir ignores such a value
  // and falls back to ~/.config, while OpenCode resolves it from its starting folder. For other
  // variables `value` is not shown.
  const std::string why =
      variable == "XDG_CONFIG_HOME"
          ? "环境变量 XDG_CONFIG_HOME 是相对路径（" + std::string(value) +
                "），OpenCode 从它启动的文件夹算起，读 " + std::string(dir)
          : "环境变量 " + std::string(variable) + " 让 OpenCode 改读 " + std::string(dir);
  return "注意：" + why + " 里的配置，根本不读 Keyloom 写的 " + std::string(ours) + "。";
}

// `why` follows "但它" directly and does not pass through broken_reason, so it must already read as
// a predicate.
std::string layer_skipped(std::string_view reads, std::string_view why) {
  return std::string(reads) + "，但它" + std::string(why) +
         "；OpenCode 会跳过它并提示，其余配置照常使用。";
}

// `why` is a predicate such as kAgentUnknown, giving "指定的 x 没有定义，不能作默认代理".
std::string default_agent_unusable(std::string_view reads, std::string_view name,
                                   std::string_view why) {
  return std::string(reads) + "，其中的 default_agent 指定的 " + std::string(name) + " " +
         std::string(why) + "，不能作默认代理：OpenCode 的每次对话都会失败。";
}

std::string model_removed(std::string_view reads, std::string_view member, std::string_view model) {
  return std::string(reads) + "，其中的 " + std::string(member) + " 让模型 " + std::string(model) +
         " 不再可用：OpenCode 每次运行都会报 “Model not found”。";
}

std::string auth_key_unused(std::string_view provider, std::string_view auth_file) {
  return "注意：" + std::string(auth_file) + " 里有用 opencode auth login 为 " +
         std::string(provider) +
         " 保存的 Key，但不会被用到：Keyloom 文件里这一项的 apiKey 是占位文字，OpenCode "
         "优先用它。在 Keyloom 里填入这个 Key 即可。";
}

// States that no file was changed, so the ownership check has to come before any write. Both uids
// are shown to let the user see the mismatch.
std::string link_of_another_user(const std::filesystem::path& link, std::uint32_t owner,
                                 std::uint32_t user) {
  return path_text(link) + " 是别的用户（uid " + std::to_string(owner) +
         "）建的链接，不是你（uid " + std::to_string(user) +
         "）也不是 root 的：Keyloom 不跟随它，没有改动任何文件";
}

std::string layers_out_of_memory() {
  return "注意：内存不够，Keyloom 没能读完 OpenCode 的其他配置层，无法确认有没有覆盖这里的设置。";
}

// The shift turns bytes into whole MiB, rounding down: 16777216 gives 16, and a bound under 1 MiB
// would print 0.
std::string layers_over_total(std::size_t max_bytes) {
  return "前面的配置层合计已超过 " + std::to_string(max_bytes >> 20) + " MiB，没有再读";
}

std::string reference_not_shown() { return "（经 {env:}/{file:} 引用设定，不显示）"; }

std::string key_too_long(std::string_view label, std::size_t max_bytes) {
  return std::string(label) + " Key 太长：最多 " + std::to_string(max_bytes) +
         " 个字符，请只粘贴 Key 本身";
}

// `position` is printed as given and read as "the Nth character", so callers count from 1. The
// code point stands in for a character the user could not see.
std::string key_invisible_character(std::string_view label, std::size_t position,
                                    std::string_view code_point) {
  return std::string(label) + " Key 的第 " + std::to_string(position) + " 个字符是看不见的字符（" +
         std::string(code_point) + "）：请删掉它，或从中转站重新复制 Key";
}

// Here the character itself is quoted, since a full-width one is visible and can be found in the
// input.
std::string key_full_width_character(std::string_view label, std::size_t position,
                                     std::string_view character) {
  return std::string(label) + " Key 的第 " + std::to_string(position) + " 个字符“" +
         std::string(character) + "”是全角字符：请把输入法切换到半角后重新输入";
}

std::string key_reference_refused(std::string_view label) {
  return std::string(label) +
         " Key 里有 {env: 或 {file:：OpenCode 会把它换成本机的环境变量或文件内容，"
         "当作 Key 发给中转站；请粘贴中转站给的 Key 本身";
}

}  // namespace keyloom::opencode
