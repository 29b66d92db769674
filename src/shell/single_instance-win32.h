// One window per user session: the first start holds a named mutex for as
// long as it runs; a later start finds it held, brings the first one's
// window to the front and ends. Two windows on one home would write over
// each other's keys. Windows only.
#pragma once

#include <windows.h>

#include <string_view>

namespace keyloom::shell {

class SingleInstance {
 public:
  // Claims the program's place in this session, named by `identifier`.
  explicit SingleInstance(std::string_view identifier);
  // Whether another start of the program held it first.
  bool another_runs() const { return another_runs_; }
  // Brings the other start's window of class `window_class` to the front
  // (restored when minimised); false when none came up in a few seconds.
  bool activate_other(const wchar_t* window_class) const;
  // Lets a new start (the program's own restart) claim it.
  void release();

 private:
  HANDLE mutex_ = nullptr;
  bool another_runs_ = false;
};

}  // namespace keyloom::shell
