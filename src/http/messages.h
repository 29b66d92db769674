// A failed request in the user's words: what went wrong and what to do,
// with the client's own text (for a bug report) after it.
#pragma once

#include <string>

#include "http/http_client.h"

namespace keyloom::http {

// "网络不通，连不上服务器：请检查网络连接和防火墙" and its kin, one per cause.
std::string cause_text(HttpError::Cause cause);

// "{cause_text}（{error.message}）".
std::string failure_text(const HttpError& error);

}  // namespace keyloom::http
