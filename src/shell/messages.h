// What the window says when it cannot go on, one function each (UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace keyloom::shell {

std::string page_process_failed_again();
std::string browser_process_exited();
std::string bridge_script_not_loaded(std::string_view reason);
std::string web_view_not_created(std::string_view reason);
std::string web_view_not_started(std::string_view reason);

}  // namespace keyloom::shell
