// `keyloom-cli check`: asks the relay whether each saved key works. It lives
// in its own program, keyloom-cli-check, which keyloom-cli starts for it,
// so that the common commands start without loading the HTTP client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyloom::relay {
struct RelayCheckOptions;
}

namespace keyloom::cli {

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

// The program name keyloom-cli starts for `check`, beside its own executable.
inline constexpr std::string_view kCheckProgram = "keyloom-cli-check";

// keyloom-cli-check's entry: the words after "check", as UTF-8;
// `relay` holds the relay's origin (and, in tests, a CA to trust).
int run_check_main(const std::vector<std::string>& args, const relay::RelayCheckOptions& relay);

}  // namespace keyloom::cli
