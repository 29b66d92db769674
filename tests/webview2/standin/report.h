// The stand-in runtime's report: one line per check, appended to the file
// named by KEYLOOM_STANDIN_REPORT (standard error when unset).
#pragma once

#include <string>

namespace standin {

void check(const char* name, bool passed, const std::string& detail = {});
void note(const std::string& line);
// Whether an earlier line of the report (of this or an earlier process) is `line`.
bool reported(const std::string& line);
std::string utf8(const std::wstring& wide);
std::wstring wide(const std::string& utf8);
std::wstring variable(const wchar_t* name, const wchar_t* fallback);

}  // namespace standin
