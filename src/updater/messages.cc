/*
 * Builds the Chinese failure texts for the update, choosing the wording by HTTP status or by the
 * last endpoint's failure and putting the technical detail in brackets at the end.
 */
#include "updater/messages.h"

#include "http/messages.h"

namespace keyloom::updater {

std::string download_status_failure(long status, const std::string& detail) {
  const std::string code = "HTTP " + std::to_string(status);
  // 503 is reported as a server error, while 404 gets the text below about no package being
  // provided.
  if (status >= 500) return "更新服务器出错（" + code + "）：请稍后再试（" + detail + "）";
  return "更新服务器没有给出更新包（" + code + "）：请稍后再检查更新（" + detail + "）";
}

std::string signature_failure(const std::string& detail) {
  return "更新包的签名校验没有通过，没有安装：它可能没下载完整或被改过，请稍后重试（" + detail +
         "）";
}

std::string archive_failure(const std::string& detail) {
  return "更新包的内容不对，没有安装：请稍后重试，一直这样的话请到官网下载（" + detail + "）";
}

std::string check_failure(const std::string& error, const std::vector<EndpointFailure>& failures) {
  if (failures.empty()) return error;
  const EndpointFailure& last = failures.back();
  // A transport cause takes precedence over a status, and the HTTP module words it.
  if (last.cause) return http::failure_text({http::HttpError::Kind::kSend, error, *last.cause});
  // Zero means that no status was recorded; without a cause either, the last text applies.
  if (last.status != 0) {
    const std::string code = "HTTP " + std::to_string(last.status);
    if (last.status >= 500) return "更新服务器出错（" + code + "）：请稍后再试（" + error + "）";
    return "更新服务器的回答不对（" + code + "）：请稍后再试（" + error + "）";
  }
  return "没有拿到有效的版本信息：更新服务可能出了问题，请稍后再试（" + error + "）";
}

}  // namespace keyloom::updater
