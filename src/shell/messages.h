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

// A bridge call the page made that the program refuses unread.
std::string message_too_large_text();
std::string arguments_too_deep_text();

// The window (`reason`: the system's code and text, as in "0x80070005（拒绝访问。）").
std::string bridge_script_failed_text(const std::string& reason);
std::string renderer_keeps_ending_text();
std::string browser_keeps_ending_text();
std::string page_busy_text();
std::string page_busy_wait_button();
std::string page_busy_reload_button();
std::string web_view_failed_text(const std::string& reason);
std::string runtime_failed_text(const std::string& reason);
std::string data_folder_failed_text(const std::string& folder, const std::string& reason);
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the administrator's policy (`named_by`)
// names `folder`, which holds no runtime.
std::string named_runtime_missing_text(const std::string& named_by, const std::string& folder);
// Appended to every error dialog: where the same facts were written.
std::string see_log_text(const std::string& log_file);

}  // namespace keyloom::shell
