// What the Windows window says about WebView2, one function each (UTF-8; the
// callers turn them into UTF-16 where Windows shows them).
#pragma once

#include <string>
#include <string_view>

namespace keyloom::webview2 {

// The dialog texts for a missing or too old runtime, ending with the
// download page's address.
std::string missing_runtime_message(std::string_view download_page);
std::string runtime_too_old_message(std::string_view version, std::string_view minimum,
                                    std::string_view download_page);

// Why the runtime could not be found or started.
// `named_by`: the variable or the administrator's policy that names the folder.
std::string folder_without_runtime(std::string_view named_by, std::string_view library);
std::string no_runtime_found();
std::string no_memory_to_start();
std::string library_not_loaded(std::string_view library, std::string_view reason);
std::string library_lacks_export(std::string_view library, std::string_view export_name);
std::string environment_not_created(std::string_view reason);
std::string no_local_app_data(std::string_view reason);

}  // namespace keyloom::webview2
