/*
 * Chooses a Chinese sentence with advice by the cause of a failed request; failure_text adds the
 * client's message after it in full-width brackets.
 */
#include "http/messages.h"

namespace keyloom::http {

std::string cause_text(HttpError::Cause cause) {
  switch (cause) {
    case HttpError::Cause::kResolve:
      return "找不到服务器的地址（域名解析失败）：请检查网络连接和 DNS 设置";
    case HttpError::Cause::kConnect:
      return "网络不通，连不上服务器：请检查网络连接和防火墙";
    case HttpError::Cause::kTimeout:
      return "服务器在时限内没有回答：网络慢或服务器忙，请稍后再试";
    case HttpError::Cause::kTls:
      return "证书校验没有通过，加密连接没有建立：请检查系统时间和代理设置";
    case HttpError::Cause::kProxy:
      return "代理出错，连接没有建立：请检查代理设置";
    // Leaves the switch for the general sentence below, which also answers a value outside the
    // enum.
    case HttpError::Cause::kOther:
      break;
  }
  return "请求没有成功：请检查网络连接，稍后再试";
}

std::string failure_text(const HttpError& error) {
  return cause_text(error.cause) + "（" + error.message + "）";
}

}  // namespace keyloom::http
