// The loopback HTTPS server of the network tests (https_server.py), started
// per test with certificates made at test time, and a closed loopback port.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_system.h"

namespace keyloom::http::testing {

class TestServer {
 public:
  TestServer();  // starts the server; throws when it does not come up
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Listeners: "good" (trusted, for 127.0.0.1 and localhost), "untrusted"
  // (certificate from a CA the client does not trust), "wrongname" (trusted
  // CA, certificate for another host name), "plain" (no TLS).
  int port(const std::string& listener) const;
  // "https://localhost:{port}{path}" ("http://" for "plain"). A host name, not
  // an address: Schannel does not match addresses in certificates.
  std::string url(const std::string& path, const std::string& listener = "good") const;
  // The test CA's certificate, to trust instead of the system store.
  std::string ca_file() const;

  // Replaces the route table: {"/path": route} as https_server.py describes.
  void set_routes(const nlohmann::json& routes);
  // The requests received so far: {"listener", "path", "headers": [[n, v]]}.
  std::vector<nlohmann::json> requests() const;
  // The requests for one path.
  std::vector<nlohmann::json> requests_for(const std::string& path) const;

 private:
  test_support::TempDir dir_;
  std::unique_ptr<test_support::ChildProcess> server_;
  nlohmann::json ready_;
};

// The value of a request's header (case-insensitive name), or "" when absent.
std::string header_of(const nlohmann::json& request, const std::string& name);

// A loopback port that is bound but not listening: connecting is refused.
class ClosedPort : public test_support::ClosedPort {
 public:
  std::string url(const std::string& path) const;
};

}  // namespace keyloom::http::testing
