// Our own declarations of the WebView2 COM interfaces the Windows window
// uses, written from the published facts of their binary interface (the
// SDK's header is not available to this build). Every interface lists every
// slot of its vtable in order: a slot the window never calls keeps its place
// as `unused_slot_N` (N counts IUnknown's three), so a derived interface's
// slots land where the runtime has them. One slot out of place is a crash on
// every user's machine, so `WebView2AbiTest` (tests/webview2) compares each
// declaration with the table of slots, IIDs and enum values kept beside it.
// Windows only.
#pragma once

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

// COM interfaces have no destructor in their vtable: a virtual one would
// take slots the runtime does not have.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace keyloom::webview2 {

// Enum values (32 bits each).

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : INT32 {
  // ALL is a value of its own, not a mask, and the numbers run consecutively, so contexts cannot
  // be combined with |. FETCH | IMAGE would be 8 | 3 = 11, which is WEBSOCKET. Filtering for two
  // kinds takes two AddWebResourceRequestedFilter calls.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// The runtime writes this through the pointer given to get_PermissionKind, so the size must stay
// four bytes. With a fixed underlying type a number outside the list is still a valid value of the
// enum, and a newer runtime may send one; code that switches on the kind needs a default branch.
enum COREWEBVIEW2_PERMISSION_KIND : INT32 {
  COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
  COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
  COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
  COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
  COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
  COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
  COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
  COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS = 7,
  COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE = 8,
  COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY = 9,
  COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS = 10,
  COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES = 11,
  COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT = 12,
  COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE = 13,
};

// The answer given to put_State. DEFAULT leaves the decision to the runtime, which normally asks
// the user, so it is not a refusal; DENY has to be set explicitly.
enum COREWEBVIEW2_PERMISSION_STATE : INT32 {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// The kinds differ in what the host can do next. After BROWSER_PROCESS_EXITED the web view is dead
// and has to be created anew; after RENDER_PROCESS_EXITED a Reload can bring the page back. Zero
// is a real and serious failure here, not "nothing happened".
enum COREWEBVIEW2_PROCESS_FAILED_KIND : INT32 {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// Bit flags: DOCUMENT with SERVICE_WORKER is 1 | 4 = 5. ALL is -1, which has all 32 bits set and
// so also takes in sources that are given a bit later. Combining two enumerators with | yields a
// plain integer, so the result needs a cast back to the enum.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : INT32 {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 4,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = -1,
};

// Zero is DENY, so a zeroed variable refuses access. The values are alternatives rather than
// flags: DENY_CORS is a third choice, not a modifier to add to ALLOW.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : INT32 {
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};

// Says from which end a search through the release channels starts; which channels take part is a
// separate matter, expressed by the mask that follows.
enum COREWEBVIEW2_CHANNEL_SEARCH_KIND : INT32 {
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE = 0,
  COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE = 1,
};

// STABLE, BETA, DEV and CANARY own one bit each, so a set of them is built with |: STABLE with
// BETA is 1 | 2 = 3.
enum COREWEBVIEW2_RELEASE_CHANNELS : INT32 {
  COREWEBVIEW2_RELEASE_CHANNELS_NONE = 0,
  COREWEBVIEW2_RELEASE_CHANNELS_STABLE = 1,
  COREWEBVIEW2_RELEASE_CHANNELS_BETA = 2,
  COREWEBVIEW2_RELEASE_CHANNELS_DEV = 4,
  COREWEBVIEW2_RELEASE_CHANNELS_CANARY = 8,
  COREWEBVIEW2_RELEASE_CHANNELS_INTERNAL = 0x16,
};

// Gives the cause, where COREWEBVIEW2_PROCESS_FAILED_KIND says which process was hit. The two
// number lists are unrelated: 1 is UNRESPONSIVE here and RENDER_PROCESS_EXITED there.
enum COREWEBVIEW2_PROCESS_FAILED_REASON : INT32 {
  COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED = 0,
  COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE = 1,
  COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED = 2,
  COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED = 3,
  COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED = 4,
  COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY = 5,
  COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED = 6,
  COREWEBVIEW2_PROCESS_FAILED_REASON_NORMAL_EXIT = 7,
  COREWEBVIEW2_PROCESS_FAILED_REASON_ABNORMAL_EXIT = 8,
  COREWEBVIEW2_PROCESS_FAILED_REASON_INTEGRITY_FAILURE = 9,
};

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : INT32 {
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// NEXT and PREVIOUS are for tabbing into the page from the host's own controls, so that Tab enters
// at the start of the page and Shift+Tab at its end. PROGRAMMATIC is for focus set by code, with
// no direction.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : INT32 {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Zero is UNKNOWN, not success. Whether a navigation worked has to be read from get_IsSuccess;
// this value then explains a failure.
enum COREWEBVIEW2_WEB_ERROR_STATUS : INT32 {
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

// Chooses the unit of the controller's bounds. With raw pixels a rectangle of 800 by 600 covers
// that many physical pixels; with the rasterization scale the rectangle is multiplied by it, so at
// 1.5 it covers 1200 by 900.
enum COREWEBVIEW2_BOUNDS_MODE : INT32 {
  COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS = 0,
  COREWEBVIEW2_BOUNDS_MODE_USE_RASTERIZATION_SCALE = 1,
};

// Returned by get_Kind of a menu item. SEPARATOR matters when items are taken out of a menu:
// removing the commands around one can leave two separators in a row or one at the edge.
enum COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND : INT32 {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND = 0,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX = 1,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO = 2,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR = 3,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU = 4,
};

// There is no kind for a text field; get_IsEditable of the same target answers that question
// separately.
enum COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND : INT32 {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE = 0,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE = 1,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT = 2,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_AUDIO = 3,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO = 4,
};

// The values combine a vertical and a horizontal choice: bottom adds 2 and right adds 1, so
// BOTTOM_RIGHT is 2 + 1 = 3.
enum COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT : INT32 {
  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT_TOP_LEFT = 0,
  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT_TOP_RIGHT = 1,
  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT_BOTTOM_LEFT = 2,
  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT_BOTTOM_RIGHT = 3,
};

// Zero is RELOAD, so a zeroed variable does not stand for a new document.
enum COREWEBVIEW2_NAVIGATION_KIND : INT32 {
  COREWEBVIEW2_NAVIGATION_KIND_RELOAD = 0,
  COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD = 1,
  COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT = 2,
};

// Passed by value (four bytes, A first); the runtime accepts only A = 0 or 255.
struct COREWEBVIEW2_COLOR {
  // The member order is the memory order and differs from a GDI COLORREF, which has red in its
  // lowest byte and no alpha. A = 255, R = 0x20, G = 0x40, B = 0x60 lies in memory as FF 20 40 60,
  // which a little-endian register holds as 0x604020FF. A value-initialised colour has A = 0 and
  // is therefore fully transparent, not black.
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// Interfaces, each after its parent. The comment gives the SDK release that
// introduced it.
struct ICoreWebView2Environment;
// The interfaces name one another in their parameters, often before the definition: the
// environment takes a controller handler that is defined much further down. A pointer to a
// declared struct is enough for a signature, so these declarations free the definitions from any
// order except that a base precedes its derived struct.
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2EnvironmentOptions4;
struct ICoreWebView2CustomSchemeRegistration;
struct ICoreWebView2Controller;
struct ICoreWebView2Controller2;
struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2Settings2;
struct ICoreWebView2Settings3;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2Deferral;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
// A number at the end of a name marks a later version of an interface on the same object. It is
// reached from the earlier one by QueryInterface; casting the pointer instead would skip the check
// that the runtime has it.
struct ICoreWebView2Controller3;
struct ICoreWebView2_2;
struct ICoreWebView2_3;
struct ICoreWebView2_4;
struct ICoreWebView2_5;
struct ICoreWebView2_6;
struct ICoreWebView2_7;
struct ICoreWebView2_8;
struct ICoreWebView2_9;
struct ICoreWebView2_10;
struct ICoreWebView2_11;
struct ICoreWebView2ContextMenuRequestedEventArgs;
struct ICoreWebView2ContextMenuRequestedEventHandler;
struct ICoreWebView2ContextMenuItemCollection;
struct ICoreWebView2ContextMenuItem;
struct ICoreWebView2ContextMenuTarget;
struct ICoreWebView2NavigationStartingEventArgs2;
struct ICoreWebView2NavigationStartingEventArgs3;
struct ICoreWebView2Settings4;
struct ICoreWebView2Settings5;
struct ICoreWebView2Settings6;

// SDK 0.9.430.
struct ICoreWebView2Environment : IUnknown {
  // The identifier to give to QueryInterface, kept as a static member so that generic code can
  // write T::iid. A static member adds neither object data nor a vtable slot, so the layout stays
  // that of the bare interface. With a wrong digit QueryInterface answers E_NOINTERFACE or, if the
  // number belongs to something else, hands out a different vtable.
  static constexpr GUID iid = {
      0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
  // Returns before the controller exists: the HRESULT tells whether the request was accepted, and
  // the controller or the failure arrives later in the handler's Invoke. That call comes through
  // the message loop of the calling thread, so a blocking wait on this thread would not end.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Makes the answer that put_Response hands back. The caller owns the reference written to
  // response and releases it after use. content may be null for a reply without a body; headers is
  // one text with a header per line, such as Content-Type: text/html.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  // The text can carry a channel name after a blank, which compare_versions cuts off. The runtime
  // allocates the string and the caller frees it with CoTaskMemFree, the usual rule for LPWSTR
  // outputs of runtime objects.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  // Unused slots have a body instead of = 0, so a class that implements the interface need not
  // define them. On a runtime object a call would still go through the runtime's own vtable, to a
  // method that may expect arguments this declaration lacks. To use such a slot, give it its true
  // name and parameters and leave it in the same place.
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
};

// SDK 0.9.488.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Works the other way round from the environment: the host implements it and the runtime reads
  // it while creating the environment. A getter therefore allocates its string with
  // CoTaskMemAlloc, since the runtime frees what it gets; handing out a pointer into a member
  // would make the runtime free memory it must not.
  static constexpr GUID iid = {
      0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
  // Command-line switches for the browser process. Environments on the same user-data folder share
  // that process, so creating a second one with different options fails while the first is in use.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  // A language tag such as zh-CN. It sets the language of the browser's own menus and dialogs and
  // the one that pages are told to prefer.
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  // Dotted version text, in the form compare_versions reads, that names the browser version the
  // host expects to work with.
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is a four-byte int, not a C++ bool. An implementation that wrote a single byte through
  // allow would leave the other three undefined.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// SDK 1.0.1587.40.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  // Derives from IUnknown, not from ICoreWebView2EnvironmentOptions, so its slots start at 3
  // again. One options object offers both interfaces, and its QueryInterface must answer for this
  // iid, or the runtime does not learn of the custom schemes.
  static constexpr GUID iid = {
      0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}};
  // The host's implementation allocates the array with CoTaskMemAlloc and calls AddRef on the
  // entries, because the runtime releases the entries and frees the array. With no schemes to
  // report, count is 0 and the array pointer null.
  virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemeRegistrations) = 0;
  // The array belongs to the caller, so an implementation that stores the entries has to copy the
  // pointers and take its own references.
  virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** schemeRegistrations) = 0;
};

// SDK 1.0.1587.40.
struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  // Describes one URL scheme and is implemented by the host as well. The registrations are read
  // while the environment is created, so a scheme cannot be added to a running one.
  static constexpr GUID iid = {
      0xD60AC92C, 0x37A6, 0x4B26, {0xA3, 0x9E, 0x95, 0xCF, 0xE5, 0x90, 0x47, 0xBB}};
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* schemeName) = 0;
  // TRUE makes pages of the scheme a secure context, as https pages are. Some web features are
  // available only in such a context.
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* treatAsSecure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) = 0;
  // Two levels of allocation: the array and the strings in it both come from CoTaskMemAlloc, and
  // the receiver frees both. The entries are origins whose pages may send requests to this scheme,
  // in addition to the scheme's own pages.
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* allowedOriginsCount,
                                                      LPWSTR** allowedOrigins) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 allowedOriginsCount,
                                                      LPCWSTR* allowedOrigins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* hasAuthorityComponent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL hasAuthorityComponent) = 0;
};

// SDK 0.9.488.
struct ICoreWebView2Controller : IUnknown {
  // The host's side of one web view: its visibility, place, focus and life. The page's side is the
  // separate ICoreWebView2 object that get_CoreWebView2 returns.
  static constexpr GUID iid = {
      0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  // The web view does not notice by itself that its parent was minimised; setting FALSE then lets
  // it stop rendering.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // RECT goes by value, 16 bytes, and must stay so to match the runtime's calling convention. The
  // coordinates are relative to the parent's client area, and right and bottom are edges, not
  // sizes: with left at 10, a width of 800 needs right at 810. The web view does not follow its
  // parent, so the host has to call this when the window is resized.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
  // Slot 12: IUnknown takes 0 to 2 and the nine entries above take 3 to 11. Focus on the parent
  // window does not by itself reach the page, so the host passes it on with this call.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_13() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_14() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_15() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_16() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_17() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_18() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_19() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_20() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_21() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_22() { return E_NOTIMPL; }
  // The web view's popups are placed in screen coordinates, and moving the parent leaves the
  // bounds unchanged, so the host has to report the move itself, usually from WM_MOVE and
  // WM_MOVING.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the web view down and lets go of its browser resources. Calls on the controller and on
  // its ICoreWebView2 fail afterwards, even though references to them may still be held.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Slot 25, the last of this interface, which lies 25 * 8 = 200 bytes into an x64 vtable. The
  // caller releases the reference it gets; holding that reference does not keep the web view
  // running after Close.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// SDK 1.0.774.44.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Continues the table of ICoreWebView2Controller, which ends at slot 25, so the two methods here
  // are slots 26 and 27. A runtime from before this interface answers QueryInterface with
  // E_NOINTERFACE, and the caller then has to do without a background colour.
  static constexpr GUID iid = {
      0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;
  // This colour shows until the first page is painted and behind transparent pages. Setting it
  // before the first Navigate avoids a white flash in a dark window.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2 : IUnknown {
  // Occupies slots 3 to 60. ICoreWebView2_2 to ICoreWebView2_11 append to this table, so an entry
  // added or dropped here would shift the slots of those structs too.
  static constexpr GUID iid = {
      0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
  // Returns the settings object of this web view as a counted reference. Changes take effect with
  // the next navigation, so the settings belong before the first Navigate. Newer properties are
  // reached by QueryInterface from this object to the later ICoreWebView2Settings versions.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Success says that the navigation was started; its outcome comes with the NavigationCompleted
  // event. The text needs its scheme, as in about:blank.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  // Raised before the page changes, which makes it the place to cancel. The runtime keeps a
  // reference to the handler until it is removed or the web view closes. A handler that itself
  // holds a reference to the web view therefore forms a cycle, which Close breaks.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_12() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_13() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_14() { return E_NOTIMPL; }
  // Raised after a failed load as well as a good one. Seven unused entries, 8 to 14, separate it
  // from add_NavigationStarting, which makes it slot 15.
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_16() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_17() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_18() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_19() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_20() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_21() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_22() { return E_NOTIMPL; }
  // Without a handler, or with one that leaves the state at DEFAULT, the runtime may show a prompt
  // of its own.
  virtual HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_24() { return E_NOTIMPL; }
  // The handler runs in the host process, which outlives the failed one. Recovery that closes or
  // recreates the web view is better posted to the message loop than done in Invoke, since the
  // runtime is still on the call stack there.
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_26() { return E_NOTIMPL; }
  // Asynchronous: the script applies to documents created after the handler reports success, so a
  // Navigate issued earlier may load a page without it. It runs ahead of the page's own scripts,
  // and in frames too.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_28() { return E_NOTIMPL; }
  // Runs once in the current document, unlike AddScriptToExecuteOnDocumentCreated, so its effects
  // are gone after the next navigation. The handler may be null when the result does not matter.
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_30() { return E_NOTIMPL; }
  // Loads the current page again and raises the navigation events as Navigate does, so the
  // handlers see a reload like another load.
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_32() { return E_NOTIMPL; }
  // Queues the text for the page's chrome.webview message event and returns; success does not show
  // that a listener took it. The page receives a string, so JSON sent this way still has to be
  // parsed there.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  // The way from page to host, fed by chrome.webview.postMessage in the page. Registering it
  // before the first Navigate keeps early messages from being lost.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_35() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_36() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_37() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_38() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_39() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_40() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_41() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_42() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_43() { return E_NOTIMPL; }
  // Raised for window.open and for links that ask for a new window. Nine unused entries, 35 to 43,
  // come before it, so it is slot 44.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_45() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_46() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_47() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_48() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_49() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_50() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_51() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_52() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_53() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_54() { return E_NOTIMPL; }
  // Registering the handler is not enough: the event is raised for requests that match a filter
  // added with AddWebResourceRequestedFilter, and without a filter the handler stays silent.
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_56() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const resourceContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_58() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_59() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_60() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2Settings : IUnknown {
  // The properties come as pairs from slot 3 on, getter first, so getters have odd numbers and
  // setters even ones: put_IsScriptEnabled is 4 and put_IsBuiltInErrorPageEnabled is 20. The
  // setters are the declared half; the later versions of this interface keep the pattern.
  static constexpr GUID iid = {
      0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  // Concerns the scripts that a page brings along; ExecuteScript from the host works even when
  // this is FALSE.
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  // Covers both directions: with FALSE, PostWebMessageAsString fails and the WebMessageReceived
  // event is not raised.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  // FALSE suppresses the boxes of alert, confirm and prompt, so a page that relies on an answer
  // from them does not get one from the user.
  virtual HRESULT STDMETHODCALLTYPE
  put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
  // FALSE blocks the menu entry and the shortcuts that open the developer tools.
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_13() { return E_NOTIMPL; }
  // Tied to add_ContextMenuRequested: with FALSE no menu appears and that event is not raised
  // either, so a host that trims menus through the event has to leave this TRUE.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_15() { return E_NOTIMPL; }
  // Host objects are native objects that the host exposes to scripts; FALSE keeps pages from
  // reaching them.
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_17() { return E_NOTIMPL; }
  // Covers zooming with Ctrl and the wheel or the plus and minus keys. Pinch gestures have their
  // own switch, put_IsPinchZoomEnabled in ICoreWebView2Settings5, so a page of fixed scale needs
  // both turned off.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_19() { return E_NOTIMPL; }
  // With FALSE a failed load leaves a blank page, so the host has to tell the user itself,
  // typically from its NavigationCompleted handler.
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
};

// SDK 1.0.864.35.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  // Adds one property pair, slots 21 and 22. Both are placeholders, yet the struct is needed as a
  // link: if ICoreWebView2Settings3 derived directly from ICoreWebView2Settings, its setter would
  // land on slot 22 instead of 24.
  static constexpr GUID iid = {
      0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_21() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_22() { return E_NOTIMPL; }
};

// SDK 1.0.864.35.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr GUID iid = {
      0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_23() { return E_NOTIMPL; }
  // FALSE turns off browser shortcuts such as F5, Ctrl+F and Ctrl+P, while editing keys like
  // Ctrl+C go on working.
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  // The runtime creates the object for one event and passes it to the handler's Invoke. Decisions
  // set on it count while the handler runs; storing it to answer later comes too late.
  static constexpr GUID iid = {
      0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  // TRUE stops the navigation and leaves the current page in place. Left alone, the navigation
  // goes ahead.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  // A navigation with redirects raises NavigationStarting again for the new address but completes
  // once, so the two events do not pair up one to one.
  static constexpr GUID iid = {
      0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  // TRUE without supplying a window means that nothing opens; left FALSE, the runtime opens a
  // popup window of its own. A host can set TRUE and send the address from get_Uri elsewhere, for
  // instance to the default browser.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
  // The address of the document that sent the message. The web view may have navigated since the
  // host's own page was loaded, so this is the value to check before acting on the content.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
  // Works for whatever kind of value the page posted. A posted string arrives as JSON too, so hi
  // comes as "hi", quotes included.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;
  // Fails with E_INVALIDARG when the page posted something other than a string, so the HRESULT has
  // to be checked before value is used. A posted object such as {a: 1} has to be read with
  // get_WebMessageAsJson.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  // Joins the pieces of a served request: get_Request tells what is wanted,
  // CreateWebResourceResponse of the environment builds the reply, and put_Response hands it over.
  static constexpr GUID iid = {
      0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  // If no response is set when Invoke returns, the request goes on as if there were no handler.
  // The args object takes its own reference, so the caller still releases the one it got from
  // CreateWebResourceResponse.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x973AE2EF, 0xFF18, 0x4894, {0x8F, 0xB2, 0x3C, 0x75, 0x8F, 0x04, 0x68, 0x10}};
  // The address of the page that asks, which lets the host grant a kind to its own pages and
  // refuse the same kind to others.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  // Slot 7, after two placeholders. A host that wants no prompts has to set DENY for the kinds it
  // does not allow, since an untouched state stays DEFAULT.
  virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
  // The value goes through a pointer to a four-byte enum, so the HRESULT has to be checked first:
  // on failure the caller's variable may be unset, and a zeroed one would read as
  // BROWSER_PROCESS_EXITED.
  virtual HRESULT STDMETHODCALLTYPE
  get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid = {
      0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  // The method name as text, such as GET or POST. It is slot 5, so the placeholder before it has
  // to stay.
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2WebResourceResponse : IUnknown {
  // Nothing here is callable by name: the host gets the pointer from CreateWebResourceResponse,
  // passes it to put_Response and calls Release, for which IUnknown's slots are enough. The seven
  // placeholders, 3 to 9, record the length of the table.
  static constexpr GUID iid = {
      0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2HttpRequestHeaders : IUnknown {
  // Not interchangeable with ICoreWebView2HttpResponseHeaders: this table has six slots after
  // IUnknown's and that one five, so a pointer to one must not be cast to the other.
  static constexpr GUID iid = {
      0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2HttpResponseHeaders : IUnknown {
  static constexpr GUID iid = {
      0x03C5FF5A, 0x9B45, 0x4A88, {0x88, 0x1C, 0x89, 0xA9, 0xF3, 0x28, 0x61, 0x9C}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
  static constexpr GUID iid = {
      0x0702FC30, 0xF43B, 0x47BB, {0xAB, 0x52, 0xA4, 0x2C, 0xB5, 0x52, 0xAD, 0x9F}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
};

// SDK 0.9.430.
struct ICoreWebView2Deferral : IUnknown {
  static constexpr GUID iid = {
      0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
  // A deferral keeps an event open after Invoke has returned, so that its answer can be prepared
  // later. The runtime waits for this call; if it is left out, the request or decision behind the
  // event stays pending.
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// SDK 0.9.430.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A completion handler is implemented by the host and called by the runtime through slot 3. Its
  // QueryInterface has to accept this iid besides that of IUnknown. The runtime holds a reference
  // while the operation is pending, so the object must be counted and outlive the function that
  // started it.
  static constexpr GUID iid = {
      0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
  // On failure errorCode is an error and result is null, so errorCode has to be tested first. The
  // pointer is lent for the duration of the call; keeping the environment takes an AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;
};

// SDK 0.9.488.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
  // The controller has to be kept with AddRef here, because the web view closes when the last
  // reference to it goes. Creation takes time, so the parent window may already be closing when
  // this arrives.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
  // sender is the web view that raised the event, so one handler can serve several views without
  // storing pointers to them. Both arguments are lent, and the handler does not release them.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
  // Arrives on the thread that created the web view, between its other window messages. Long work
  // here freezes the window, and a nested message loop holds up further events, so such work
  // belongs in a posted message.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
  // Also runs on the window's own thread, not on a network thread, so slow file access while
  // building the response delays painting and input.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x15E1C6A3, 0xC72A, 0x4DF3, {0x91, 0xD7, 0xD0, 0x97, 0xFB, 0xEC, 0x6B, 0xFD}};
  // The kind, the address and the answer are all on args; sender is needed just to tell several
  // web views apart.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
  // On success result is the identifier of the added script, the key for removing it later. The
  // signature equals that of the ExecuteScript handler but the iid does not, so a class written
  // for one is not accepted for the other unless it answers to both.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
};

// SDK 0.9.430.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID iid = {
      0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
  // result is JSON text: 1 + 1 arrives as 2, the string a as "a" with its quotes, and undefined as
  // null. A script that throws also yields null with a success code, so errors have to be caught
  // inside the script. The text is lent for the call and must be copied to be kept.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
};

// SDK 1.0.774.44.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  // Adds eight placeholders, 28 to 35, after the background colour at 26 and 27. The methods of
  // both base interfaces can be called through a pointer of this type.
  static constexpr GUID iid = {
      0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_28() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_29() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_30() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_31() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_32() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_33() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_34() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_35() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_2 : ICoreWebView2 {
  // From here to ICoreWebView2_10 the structs hold placeholders, there to bring ICoreWebView2_11
  // to the right place. The base ends at slot 60; the nine structs add 7, 5, 4, 2, 1, 1, 7, 9 and
  // 2 entries, 38 together, so the next free slot is 61 + 38 = 99.
  static constexpr GUID iid = {
      0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_61() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_62() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_63() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_64() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_65() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_66() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_67() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_3 : ICoreWebView2_2 {
  // Slots 68 to 72. When one of these is put to use, its placeholder is replaced where it stands,
  // so the numbers in the later names stay true.
  static constexpr GUID iid = {
      0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_68() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_69() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_70() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_71() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_72() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr GUID iid = {
      0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_73() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_74() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_75() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_76() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_5 : ICoreWebView2_4 {
  static constexpr GUID iid = {
      0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_77() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_78() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_6 : ICoreWebView2_5 {
  // A version with a single new slot still needs its own struct, because the iid stands for the
  // whole table up to this point: a pointer obtained with it has slots 0 to 79, and nothing beyond
  // may be assumed.
  static constexpr GUID iid = {
      0x499AADAC, 0xD92C, 0x4589, {0x8A, 0x75, 0x11, 0x1B, 0xFC, 0x16, 0x77, 0x95}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_79() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_7 : ICoreWebView2_6 {
  static constexpr GUID iid = {
      0x79C24D83, 0x09A3, 0x45AE, {0x94, 0x18, 0x48, 0x7F, 0x32, 0xA5, 0x87, 0x40}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_80() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_8 : ICoreWebView2_7 {
  // Slots 81 to 87. Code that needs a method of a middle version should ask for that version's
  // iid, not for the latest: a runtime that refuses ICoreWebView2_11 may still offer this one.
  static constexpr GUID iid = {
      0xE9632730, 0x6E1E, 0x43AB, {0xB7, 0xB8, 0x7B, 0x2C, 0x9E, 0x62, 0xE0, 0x94}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_81() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_82() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_83() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_84() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_85() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_86() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_87() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_9 : ICoreWebView2_8 {
  // The longest of these extensions, with nine slots, 88 to 96. Dropping one would compile without
  // a warning, since nothing in C++ ties the number in a placeholder's name to its position.
  static constexpr GUID iid = {
      0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_88() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_89() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_90() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_91() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_92() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_93() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_94() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_95() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_96() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_10 : ICoreWebView2_9 {
  // Slots 97 and 98, the last link before the context-menu event. With one of them missing,
  // add_ContextMenuRequested would call whatever the runtime has in slot 99.
  static constexpr GUID iid = {
      0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_97() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_98() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2_11 : ICoreWebView2_10 {
  // Obtained by QueryInterface from the ICoreWebView2 pointer. A runtime without this version
  // refuses it, and the host then has to live with the default context menu.
  static constexpr GUID iid = {
      0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_99() { return E_NOTIMPL; }
  // Slot 100, which is 800 bytes into an x64 vtable. The event comes before the menu is shown, so
  // the handler can still change it.
  virtual HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_101() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2ContextMenuRequestedEventArgs : IUnknown {
  static constexpr GUID iid = {
      0xA1D309EE, 0xC03F, 0x11EB, {0x85, 0x29, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};
  // The collection is live: removing an item from it changes the menu that the runtime is about to
  // show, with no need to hand it back. The reference is counted and has to be released.
  virtual HRESULT STDMETHODCALLTYPE
  get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) = 0;
  // Tells what was clicked, so that a handler can keep different items for a text field and for
  // the bare page. This reference, too, is released by the caller.
  virtual HRESULT STDMETHODCALLTYPE
  get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  // Left FALSE, the runtime shows its menu with the changes made to the collection. TRUE keeps
  // that menu from appearing, for a host that draws its own or wants none.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2ContextMenuRequestedEventHandler : IUnknown {
  static constexpr GUID iid = {
      0x04D3FE1D, 0xAB87, 0x42FB, {0xA8, 0x98, 0xDA, 0x24, 0x1D, 0x35, 0xB6, 0x3C}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ContextMenuRequestedEventArgs* args) = 0;
};

// SDK release not recorded in the table.
struct ICoreWebView2ContextMenuItemCollection : IUnknown {
  static constexpr GUID iid = {
      0xF562A2F5, 0xC415, 0x45CF, {0xB9, 0x09, 0xD4, 0xB7, 0xC1, 0xE2, 0x76, 0xD3}};
  // The count is unsigned, so for an empty menu Count - 1 wraps to 4294967295; a loop that counts
  // down has to test for zero first.
  virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) = 0;
  // Valid indexes run from 0 to the count less one. The item comes as a counted reference, so a
  // loop over the menu releases one per pass.
  virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                                    ICoreWebView2ContextMenuItem** value) = 0;
  // Items after the removed one move down by one. A loop going upwards would skip one: after
  // removing index 2 the old item 3 sits at 2 while the loop goes on to 3. Walking from the end to
  // the start avoids this.
  virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2ContextMenuItem : IUnknown {
  static constexpr GUID iid = {
      0x7AED49E3, 0xA93F, 0x497A, {0x81, 0x1C, 0x74, 0x9C, 0x6B, 0x6B, 0x6C, 0x65}};
  // An unlocalised name such as copy or paste, made for comparing in code. It stays the same
  // whatever language the menu is shown in, so a list of items to keep can be written with it.
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  // Slot 8, after four placeholders. A separator is recognised by this kind, which lets a handler
  // that removes commands tidy up the lines between them.
  virtual HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_12() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_13() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_14() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_15() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2ContextMenuTarget : IUnknown {
  static constexpr GUID iid = {
      0xB8611D99, 0xEED6, 0x4F3F, {0x90, 0x2C, 0xA1, 0x98, 0x50, 0x2A, 0xD4, 0x72}};
  // Has the same name as a method of ICoreWebView2ContextMenuItem but a different slot, 3 instead
  // of 8, and writes a different enum: 3 is AUDIO here and SEPARATOR there.
  virtual HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) = 0;
  // TRUE inside a text field, where cut and paste make sense. It is independent of the kind, so a
  // handler should look at both.
  virtual HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_12() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_13() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_14() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_15() { return E_NOTIMPL; }
};

// SDK release not recorded in the table.
struct ICoreWebView2NavigationStartingEventArgs2 : ICoreWebView2NavigationStartingEventArgs {
  // Slots 10 and 11, following put_Cancel at 8 and the placeholder at 9. The handler's Invoke is
  // still declared with the first version of the args, so this one has to be asked for by
  // QueryInterface.
  static constexpr GUID iid = {
      0x9086BE93, 0x91AA, 0x472D, {0xA7, 0xE0, 0x57, 0x9F, 0x2B, 0xA0, 0x06, 0xAD}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE unused_slot_11() { return E_NOTIMPL; }
};

// SDK 1.0.1901.177.
struct ICoreWebView2NavigationStartingEventArgs3 : ICoreWebView2NavigationStartingEventArgs2 {
  // One more slot, 12. An older runtime may offer the first version and refuse this one, so
  // cancelling a navigation should not depend on getting it.
  static constexpr GUID iid = {
      0xDDFFE494, 0x4942, 0x4BD2, {0xAB, 0x73, 0x35, 0xB8, 0xFF, 0x40, 0xE1, 0x9F}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_12() { return E_NOTIMPL; }
};

// SDK 1.0.902.49.
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  // Two property pairs, slots 25 to 28, so this version is the first in the chain to add two
  // setters, at 26 and 28.
  static constexpr GUID iid = {
      0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_25() { return E_NOTIMPL; }
  // Concerns saving new passwords and is off by default; setting FALSE states the choice
  // explicitly. Other form data is governed by the separate setter below.
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_slot_27() { return E_NOTIMPL; }
  // On by default, unlike password saving, so a host that does not want form entries remembered
  // and suggested has to set FALSE.
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

// SDK 1.0.902.49.
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  static constexpr GUID iid = {
      0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_29() { return E_NOTIMPL; }
  // On by default, and not covered by put_IsZoomControlEnabled. Pinching enlarges the view like a
  // magnifier, without laying the page out again.
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;
};

// SDK 1.0.992.28.
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  // The end of the settings chain, at slot 32. Slots 3 to 32 are 30 entries, which makes 15
  // properties with a getter and a setter each.
  static constexpr GUID iid = {
      0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
  virtual HRESULT STDMETHODCALLTYPE unused_slot_31() { return E_NOTIMPL; }
  // FALSE stops a sideways swipe on a touch screen from going back or forward in the history,
  // which would take the user off a page that is meant to stay.
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;
};

// The exports a runtime's EmbeddedBrowserWebView.dll and the optional
// WebView2Loader.dll offer. The first argument of the runtime's own export is
// a C++ bool: true lets a runtime already running for the same user-data
// folder take the request over.
using CreateEnvironmentInternalFn = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using CreateEnvironmentWithOptionsFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder, PCWSTR user_data_folder,
                             ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Looked up with GetProcAddress, which takes narrow names and compares them exactly, so the text
// must match the export letter for letter. It goes with CreateEnvironmentInternalFn; its int
// runtime_type is the reason why kEvergreen and kFixedFolder have the explicit values 0 and 1.
inline constexpr const char* kCreateEnvironmentInternalExport =
    "CreateWebViewEnvironmentWithOptionsInternal";
// The export of the loader library, used with CreateEnvironmentWithOptionsFn when the search chose
// kLoaderLibrary. The two exports take different arguments, so name and function type must not be
// mixed: the cast from GetProcAddress would hide the mistake. A null browser_executable_folder
// leaves finding the runtime to the loader.
inline constexpr const char* kCreateEnvironmentWithOptionsExport =
    "CreateCoreWebView2EnvironmentWithOptions";

}  // namespace keyloom::webview2

#pragma GCC diagnostic pop
