// The stand-in runtime's objects: an environment that creates one
// controller and web view, which play a scripted session against the
// program's handlers once the program navigates to its start page.
#pragma once

#include "webview2/com-win32.h"

namespace standin {

keyloom::webview2::ComPtr<keyloom::webview2::ICoreWebView2Environment> make_environment();

}  // namespace standin
