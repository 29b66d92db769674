#include "opencode/messages.h"

#include "base/path_text.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

std::string fs_failure(std::string_view action, const std::filesystem::path& path,
                       const std::error_code& ec) {
  return step_failed(action, path_text(path), error_text(ec));
}

std::string write_kept_changing(const std::filesystem::path& path, std::size_t attempts) {
  return step_failed(
      kWrite, path_text(path),
      "它一直在被别的程序改写（试了 " + std::to_string(attempts) + " 次），没有写入");
}

std::string changed_meanwhile_kept(std::string_view name, std::string_view kept_name) {
  return "写入的同时 " + std::string(name) + " 被别的程序改过：被替换的那一版另存为 " +
         std::string(kept_name) + "（不会被轮换删除）";
}

std::string changed_meanwhile_not_kept(std::string_view name, std::string_view why,
                                       std::string_view replaced) {
  return "写入的同时 " + std::string(name) + " 被别的程序改过，被替换的那一版没能另存（" +
         std::string(why) + "），仍在 " + std::string(replaced);
}

std::string wrote_through_link(std::string_view name, std::string_view target) {
  return std::string(name) + " 是指向 " + std::string(target) +
         " 的链接：已写入它指向的文件，链接保留";
}

std::string other_hard_links(std::string_view name, std::size_t others) {
  return std::string(name) + " 还有 " + std::to_string(others) +
         " 个别的名字（硬链接）：只替换了这一个，别的名字仍是旧内容";
}

std::string no_key_given() { return "请至少填写一个 API Key"; }

std::string key_malformed(std::string_view label, std::string_view prefix) {
  return std::string(label) + " Key 格式不对：请粘贴以 " + std::string(prefix) + " 开头的完整 Key";
}

std::string no_home(std::string_view why) { return "找不到用户目录：" + std::string(why); }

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

std::string variable_layer(std::string_view variable) {
  return "环境变量 " + std::string(variable);
}

std::string named_by_variable(std::string_view variable) {
  return "（环境变量 " + std::string(variable) + " 指定）";
}

std::string managed_layer(std::string_view source) { return "系统托管配置 " + std::string(source); }

std::string layer_too_large() { return "超过 1 MiB"; }

std::string not_regular_file() { return "不是普通文件"; }

std::string unreadable(std::string_view why) { return "读不出：" + std::string(why); }

std::string not_valid_json() { return "不是合法的 JSON"; }

std::string not_json_object() { return "不是 JSON 对象"; }

// "读取 ~/x" but "读取环境变量 X": a blank only before Latin text.
std::string also_reads(std::string_view where) {
  const bool latin = !where.empty() && static_cast<unsigned char>(where[0]) < 0x80;
  return "注意：OpenCode 还会读取" + std::string(latin ? " " : "") + std::string(where);
}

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

std::string breaks_opencode(std::string_view reads, std::string_view broken) {
  // A layer that does not parse says so itself ("不是…"); a broken reference is named one.
  const bool unparsed = broken.rfind("不是", 0) == 0;
  return std::string(reads) + "，但它" + (unparsed ? "" : "的引用有误：") + std::string(broken) +
         "，OpenCode 读到它会报错，不能启动。";
}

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

}  // namespace keyloom::opencode
