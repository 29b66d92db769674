// The stand-in runtime's objects: an environment that creates controllers
// and web views which behave as the runtime's do towards the host, and a
// scripted session they play once the host has navigated to its start page.
#pragma once

#include "webview2/com-win32.h"

namespace standin {

keyloom::webview2::ComPtr<keyloom::webview2::ICoreWebView2Environment> make_environment();

// Runs `task` later from the calling thread's message loop, as the runtime
// delivers its events and completions.
void post_to_message_loop(std::function<void()> task);

// Whether KEYLOOM_STANDIN_SCENARIO names `name`.
bool scenario_is(const wchar_t* name);
// Asks the program's windows (of this thread) to close, as a user would.
void close_program_windows();

}  // namespace standin
