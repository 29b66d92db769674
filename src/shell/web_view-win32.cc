#include "shell/web_view-win32.h"

#include <shlwapi.h>

#include <cstdio>
#include <vector>

#include "platform/win32/wide_text-win32.h"
#include "shell/asset_response.h"
#include "shell/bridge_script.h"
#include "shell/context_menu.h"
#include "shell/messages.h"
#include "shell/url_match.h"

namespace keyloom::shell {
namespace {

using namespace webview2;  // NOLINT: the WebView2 declarations, in this file only

std::string take_text(LPWSTR text) {
  std::string utf8 = text != nullptr ? win32::to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return utf8;
}

void report(const std::string& line) {
  std::fprintf(stderr, "keyloom: %s\n", line.c_str());
  std::fflush(stderr);
}

// Answers the app scheme from the embedded files. The stream holds all the
// bytes before the handler returns, as the runtime reads it later.
HRESULT serve(WebViewHost& host, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request)) || !request) return S_OK;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const AssetResponse answer = respond_to_app_request(*host.settings, take_text(uri));
  std::string headers;
  for (const auto& [name, value] : answer.headers) headers += name + ": " + value + "\r\n";
  ComPtr<IStream> body;
  if (answer.status == 200) {
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                  static_cast<UINT>(answer.body.size())));
    if (!body) return E_OUTOFMEMORY;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = host.environment->CreateWebResourceResponse(
      body.Get(), answer.status, win32::to_wide(answer.reason).c_str(),
      win32::to_wide(headers).c_str(), &response);
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

// Only the start page loads: a link, a dropped file or script would leave a
// window without the form.
HRESULT decide_navigation(WebViewHost& host, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string target = take_text(uri);
  if (!is_start_page_uri(target, kAppScheme, kAppHost, host.window->page)) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

// Messages come from the top document only; the sender must be the app's
// page, and the bridge checks the token.
HRESULT receive(WebViewHost& host, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  Sender sender{host.window->label, take_text(source)};
  if (!is_app_uri(sender.uri, kAppScheme, kAppHost)) return S_OK;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // not a string: not ours
  const std::string message = take_text(text);
  // Read from the message's start, so that even one the bridge refuses
  // unparsed (too large, too deep) is answered.
  const std::optional<std::uint64_t> call = leading_call_id(message);
  if (!call) return S_OK;  // without a call number there is nobody to answer
  const std::uint64_t id = *call;
  host.bridge->handle(sender, message, [&host, id](const Result<Json>& result) {
    post_to_page(
        host, "{\"reply\":" + std::to_string(id) + ",\"envelope\":" + reply_envelope(result) + "}");
  });
  return S_OK;
}

// A busy page is waited for (reloading would lose what the user typed) and
// the user asked once it stays busy; a page process that ended leaves a
// white window and is loaded again, a few times a minute at most; the
// browser process gone takes every view with it, so all start again.
HRESULT recover(WebViewHost& host, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  const WatchClock::time_point now = WatchClock::now();
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (host.renderer.unresponsive(now) == BusyAction::kAskUser) host.ask_busy();
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      if (host.renderer.exited(now)) {
        report("the page's process ended; the page is loaded again");
        host.view->Reload();
      } else {
        host.fail(renderer_keeps_ending_text());
      }
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      report("the WebView2 browser process ended; the web view is started again");
      host.restart_browser();
      return S_OK;
    default:
      report("a WebView2 helper process ended (kind " + std::to_string(kind) + ")");
      return S_OK;
  }
}

MenuEntry menu_entry_of(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  item->get_Kind(&kind);
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return MenuEntry::kSeparator;
  LPWSTR name = nullptr;
  item->get_Name(&name);
  const std::string text = take_text(name);
  if (text == "cut") return MenuEntry::kCut;
  if (text == "copy") return MenuEntry::kCopy;
  if (text == "paste") return MenuEntry::kPaste;
  if (text == "selectAll") return MenuEntry::kSelectAll;
  return MenuEntry::kOther;
}

// As on Linux: a text field keeps cut, copy, paste and select all; elsewhere
// no menu opens (reload and the rest would lose the typed keys).
HRESULT trim_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  BOOL editable = FALSE;
  if (SUCCEEDED(args->get_ContextMenuTarget(&target)) && target) target->get_IsEditable(&editable);
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count))) {
    return args->put_Handled(TRUE);
  }
  std::vector<MenuEntry> entries;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    entries.push_back(SUCCEEDED(items->GetValueAtIndex(i, &item)) && item
                          ? menu_entry_of(item.Get())
                          : MenuEntry::kOther);
  }
  const std::vector<std::size_t> kept = kept_menu_entries(entries, editable == TRUE);
  if (kept.empty()) return args->put_Handled(TRUE);  // the host shows nothing
  for (UINT32 i = count; i-- > 0;) {
    bool keep = false;
    for (std::size_t k : kept) keep = keep || k == i;
    if (!keep) items->RemoveValueAtIndex(i);
  }
  return S_OK;
}

void turn_off_browser_features(ICoreWebView2* view, const WindowSettings& window) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(&settings)) || !settings) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsZoomControlEnabled(window.zoom_shortcuts ? TRUE : FALSE);
  // Runtimes without the menu event get no menu at all rather than one with
  // Reload and Back.
  ComPtr<ICoreWebView2_11> menus;
  if (FAILED(view->QueryInterface(ICoreWebView2_11::iid, &menus))) {
    settings->put_AreDefaultContextMenusEnabled(FALSE);
  }
  if (auto s3 = query<ICoreWebView2Settings3>(settings.Get())) {
    s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);  // reload, find, print, zoom keys
  }
  if (auto s4 = query<ICoreWebView2Settings4>(settings.Get())) {
    // The fields hold secret keys: nothing is offered to be remembered.
    s4->put_IsPasswordAutosaveEnabled(FALSE);
    s4->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (auto s5 = query<ICoreWebView2Settings5>(settings.Get()); s5 && !window.zoom_shortcuts) {
    s5->put_IsPinchZoomEnabled(FALSE);
  }
  if (auto s6 = query<ICoreWebView2Settings6>(settings.Get())) {
    s6->put_IsSwipeNavigationEnabled(FALSE);
  }
}

}  // namespace

std::string app_uri(const std::string& path) { return std::string(kAppOrigin) + path; }

void post_to_page(WebViewHost& host, const std::string& json) {
  if (host.view) host.view->PostWebMessageAsString(win32::to_wide(json).c_str());
}

Status attach_web_view(WebViewHost& host, ICoreWebView2Controller* controller) {
  host.controller = controller;
  if (FAILED(controller->get_CoreWebView2(&host.view)) || !host.view) {
    return Err("WebView2 gave no web view");
  }
  ICoreWebView2* view = host.view.Get();
  turn_off_browser_features(view, *host.window);
  EventRegistrationToken token{};
  WebViewHost* h = &host;

  auto served = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
      [h](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return gone(*h) ? S_OK : serve(*h, args);
      });
  view->AddWebResourceRequestedFilter(win32::to_wide(app_uri("/*")).c_str(),
                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view->add_WebResourceRequested(served.Get(), &token);

  auto navigating = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      [h](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (gone(*h)) return args->put_Cancel(TRUE);
        return decide_navigation(*h, args);
      });
  view->add_NavigationStarting(navigating.Get(), &token);

  auto new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args->put_Handled(TRUE);  // handled, and no window given: nothing opens
      });
  view->add_NewWindowRequested(new_window.Get(), &token);

  auto permission = make_callback<ICoreWebView2PermissionRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
      });
  view->add_PermissionRequested(permission.Get(), &token);

  auto message = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
      [h](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return gone(*h) ? S_OK : receive(*h, args);
      });
  view->add_WebMessageReceived(message.Get(), &token);

  auto failed = make_callback<ICoreWebView2ProcessFailedEventHandler>(
      [h](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        return gone(*h) ? S_OK : recover(*h, args);
      });
  view->add_ProcessFailed(failed.Get(), &token);

  if (ComPtr<ICoreWebView2_11> menus;
      SUCCEEDED(view->QueryInterface(ICoreWebView2_11::iid, &menus))) {
    auto menu = make_callback<ICoreWebView2ContextMenuRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          return trim_context_menu(args);
        });
    menus->add_ContextMenuRequested(menu.Get(), &token);
  }

  // The page is loaded once the script is in place for every document.
  const std::string script = bridge_script(host.token, BridgeTransport::kWebView2, kAppOrigin);
  auto added = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [h](HRESULT code, LPCWSTR) {
        if (gone(*h)) return S_OK;
        if (FAILED(code)) {
          h->fail(bridge_script_failed_text(win32::hresult_text(code)));
          return S_OK;
        }
        h->view->Navigate(win32::to_wide(app_uri(h->window->page)).c_str());
        return S_OK;
      });
  const HRESULT hr =
      view->AddScriptToExecuteOnDocumentCreated(win32::to_wide(script).c_str(), added.Get());
  if (FAILED(hr)) return Err(bridge_script_failed_text(win32::hresult_text(hr)));
  return OkStatus();
}

}  // namespace keyloom::shell
