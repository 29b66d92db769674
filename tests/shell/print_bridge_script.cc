// Prints the script the shell injects, for the page tests in Chromium:
// print_bridge_script webkit|webview2 TOKEN ORIGIN
#include <cstdio>
#include <string>

#include "shell/bridge_script.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: print_bridge_script webkit|webview2 TOKEN ORIGIN\n");
    return 2;
  }
  const std::string kind = argv[1];
  const auto transport = kind == "webview2" ? keyloom::shell::BridgeTransport::kWebView2
                                            : keyloom::shell::BridgeTransport::kWebKit;
  const std::string script = keyloom::shell::bridge_script(argv[2], transport, argv[3]);
  std::fwrite(script.data(), 1, script.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
