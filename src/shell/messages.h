// The opener's failures in the user's words, the desktop's own text after
// them; the page puts "打不开网页：" or "打不开文件夹：" before them.
#pragma once

#include <string>

namespace keyloom::shell {

// The default browser did not open an address.
std::string open_url_failure(const std::string& detail);
// The file to show is no longer there.
std::string item_gone(const std::string& detail);
// The file manager did not show it.
std::string reveal_failure(const std::string& detail);

}  // namespace keyloom::shell
