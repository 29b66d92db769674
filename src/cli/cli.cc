#include "cli/cli.h"

#include <array>
#include <new>
#include <string>

#include "cli/exit_codes.h"
#include "cli/key_check_command.h"
#include "cli/terminal.h"
#include "cli/update_group.h"
#include "config/build_settings.h"

namespace keyloom::cli {

namespace {

constexpr std::string_view kToolHelp =
    "用法：keyloom-cli <子命令> [选项]\n"
    "      keyloom-cli --version\n"
    "\n"
    "把中转站的 API Key 写进 OpenCode 的配置文件 opencode.json，与窗口里的「一键配置」相同。\n"
    "\n"
    "子命令：\n";

constexpr std::string_view kToolHelpTail =
    "\n"
    "每个子命令都可以加 --help 查看用法；--version 显示版本。\n"
    "退出码：0 成功；1 操作失败（原因见标准错误）；2 用法错误。\n";

constexpr std::string_view kStatusHelp =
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

constexpr std::string_view kDoctorHelp =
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

constexpr std::string_view kApplyHelp =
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
    "原文件里有 Keyloom "
    "不会写的设置时，另存一份不参与备份轮换的副本（.kept，保留最新的五份），并列出没有保留的项。\n"
    "OpenCode 还会读取的其他配置（见 status）覆盖这里的设置时，写入后一并列出，\n"
    "并说出 OpenCode 实际会用的模型（--json 的 effectiveModel）。\n"
    "\n"
    "Key 不能写在命令行参数里：命令行参数会出现在进程列表中，别的用户也看得到。\n"
    "\n"
    "选项：\n"
    "  --json      输出窗口收到的同一份 JSON 结果\n"
    "  -h, --help  显示本帮助\n";

constexpr std::string_view kBackupsHelp =
    "用法：keyloom-cli backups [--json]\n"
    "\n"
    "列出配置文件旁的备份（最多保留五份）和另存的原设置（.kept，另外保留最新的五份），\n"
    "最新的在前，时间为 UTC。\n"
    "\n"
    "选项：\n"
    "  --json      以 JSON 数组输出（name、modified、kept）\n"
    "  -h, --help  显示本帮助\n";

constexpr std::string_view kRestoreHelp =
    "用法：keyloom-cli restore [--json] <备份名或路径>\n"
    "\n"
    "用一个备份或另存的原设置（backups 列出的文件名，或它在配置文件夹里的路径）替换\n"
    "配置文件；当前文件先备份。\n"
    "\n"
    "选项：\n"
    "  --json      以 JSON 输出结果（path、restored、backup、unchanged、keptCopy）\n"
    "  -h, --help  显示本帮助\n";

// The subcommands, in the order the help lists them.
constexpr std::array kSubcommands = {
    Subcommand{"status", run_status, "显示配置文件的位置和各槽位是否已保存 Key", kStatusHelp},
    Subcommand{"apply", run_apply, "读入 Key 并写入配置（覆盖前自动备份）", kApplyHelp},
    Subcommand{"doctor", run_doctor, "检查 OpenCode 会不会用 Keyloom 写的设置", kDoctorHelp},
    Subcommand{"backups", run_backups, "列出配置文件的备份，最新的在前", kBackupsHelp},
    Subcommand{"restore", run_restore, "用一个备份恢复配置文件", kRestoreHelp},
    Subcommand{"check", run_check, "用已保存的 Key 向中转站试一下，看是否可用", kCheckHelp},
    Subcommand{"update", run_update, "检查更新；校验更新文件的签名", kUpdateHelp},
};

std::string tool_help() {
  std::string out(kToolHelp);
  for (const auto& command : kSubcommands) {
    out += "  ";
    out += command.name;
    out += std::string(10 - command.name.size(), ' ');
    out += command.summary;
    out += "\n";
  }
  out += kToolHelpTail;
  return out;
}

// The unknown word, named so the user sees the typo; but not when it could be
// a key typed in the wrong place, or holds what a terminal would act on.
std::string shown_word(std::string_view word) {
  if (word.empty() || word.size() > 32 ||
      word.substr(0, build::kKeyPrefix.size()) == build::kKeyPrefix) {
    return {};
  }
  for (char c : word) {
    if (c < 0x21 || c > 0x7E) return {};
  }
  return " " + std::string(word);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  prepare_console_output();
  if (args.empty()) {
    write_err("keyloom-cli：缺少子命令\n\n" + tool_help());
    return kExitUsage;
  }
  const std::string& name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    write_out(tool_help());
    return kExitOk;
  }
  if (name == "--version") {
    write_out("keyloom-cli " + std::string(build::kVersion) + "\n");
    return kExitOk;
  }
  for (const auto& command : kSubcommands) {
    if (command.name != name) continue;
    int status;
    try {
      status = command.run(command, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::bad_alloc&) {
      // A huge or odd file from outside may ask for more memory than there
      // is; the command ends with a reason instead of an abort.
      return failure("内存不足，命令没有完成");
    }
    if (!flush_out() && status == kExitOk) {
      write_err("写入标准输出失败\n");
      return kExitFailure;
    }
    return status;
  }
  write_err("keyloom-cli：不认识的子命令" + shown_word(name) + "\n\n" + tool_help());
  return kExitUsage;
}

}  // namespace keyloom::cli
