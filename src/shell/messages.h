// The shell's sentences for users (Simplified Chinese), one function each.
#pragma once

#include <string>

namespace keyloom::shell {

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
