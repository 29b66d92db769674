// The desktop side of the opener on Windows: the shell's "open" verb for an
// address or a path, and Explorer with the items selected.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <shlobj.h>

#include <filesystem>

#include "platform/win32/shell_execute-win32.h"
#include "platform/win32/wide_text-win32.h"
#include "shell/opener.h"

namespace keyloom::shell {
namespace {

// Explorer opens the item's folder with the item selected.
bool show_in_explorer(const std::filesystem::path& item) {
  PIDLIST_ABSOLUTE list = ::ILCreateFromPathW(item.c_str());
  if (list == nullptr) return false;
  const bool shown = SUCCEEDED(::SHOpenFolderAndSelectItems(list, 0, nullptr, 0));
  ::ILFree(list);
  return shown;
}

}  // namespace

Status open_with_default_handler(const std::string& uri) {
  Status s = win32::shell_open(win32::to_wide(uri), L"", "the address");
  if (!s) return Err("Failed to open " + uri + ": " + s.error());
  return OkStatus();
}

Status reveal_items(const std::vector<std::string>& paths) {
  TRY_ASSIGN(const std::vector<std::filesystem::path> items, existing_item_paths(paths));
  if (items.empty()) return OkStatus();
  win32::ComForShell com;
  bool all_shown = true;
  for (const auto& item : items) all_shown = show_in_explorer(item) && all_shown;
  if (all_shown) return OkStatus();
  // Explorer did not answer: open the folder that holds the first item.
  return win32::shell_open(items.front().parent_path().wstring(), L"", "the folder");
}

Status open_path(const std::string& path) {
  Result<std::filesystem::path> absolute = existing_item_path(path);
  TRY(absolute);
  return win32::shell_open(absolute->wstring(), L"", "the file");
}

}  // namespace keyloom::shell
