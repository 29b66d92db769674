// What the shell says to the user, one function each (UTF-8): the opener's
// failures in the user's words, the desktop's own text after them (the page
// puts "打不开网页：" or "打不开文件夹：" before them), and what the window says
// when it cannot go on.
#pragma once

#include <string>
#include <string_view>

namespace keyloom::shell {

// The default browser did not open an address.
std::string open_url_failure(const std::string& detail);
// The file to show is no longer there.
std::string item_gone(const std::string& detail);
// The file manager did not show it.
std::string reveal_failure(const std::string& detail);

std::string page_process_failed_again();
std::string browser_process_exited();
std::string bridge_script_not_loaded(std::string_view reason);
std::string web_view_not_created(std::string_view reason);
std::string web_view_not_started(std::string_view reason);

}  // namespace keyloom::shell
