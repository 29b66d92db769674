// Sentences of keyloom-cli that more than one command says, or that name
// outside values, each as a function of its own.
#pragma once

#include <string>

#include "http/http_client.h"

namespace keyloom::cli {

// A request that failed at its proxy: "代理服务器 http://10.0.0.1:3128（系统的
// 代理设置）连不上或拒绝了连接：请检查代理设置", the proxy named as the user set it.
std::string proxy_failed(const http::ProxyUsed& proxy);
// The same for the relay's key check.
std::string proxy_failed_for_relay(const http::ProxyUsed& proxy);

}  // namespace keyloom::cli
