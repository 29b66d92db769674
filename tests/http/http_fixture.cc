/*
 * Runs a Python HTTPS server for the network tests and talks to it through a temporary folder. The
 * constructor waits for a JSON object that gives the listeners' ports and the CA file, and the
 * other methods read from it. Routes go to the server as routes.json, and the requests it received
 * come back from requests.log. Outside Wine the server is a child process announcing itself on a
 * pipe; under Wine it is detached and uses ready.json and a stop file.
 */
#include "http_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef KEYLOOM_PYTHON3
#define KEYLOOM_PYTHON3 "python3"
#endif

namespace keyloom::http::testing {

TestServer::TestServer() {
  // A proxy set in the developer's environment must not carry loopback traffic.
  test_support::set_env("NO_PROXY", "127.0.0.1,localhost");
  // Both spellings are set because programs differ in which one they read.
  test_support::set_env("no_proxy", "127.0.0.1,localhost");

  if (!test_support::wine_version()) {
    server_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{KEYLOOM_PYTHON3, KEYLOOM_HTTPS_SERVER, dir_.path().string()});
    // The first line of output is the ready object; an empty one is taken as a failed start.
    const std::string line = server_->read_line();
    if (line.empty()) throw std::runtime_error("the test HTTPS server did not start");
    ready_ = nlohmann::json::parse(line);
    return;
  }
  // Under Wine the Linux server gets no pipes: it answers through files.
  test_support::start_detached(
      {KEYLOOM_PYTHON3, KEYLOOM_HTTPS_SERVER, test_support::host_path(dir_.path()), "--files"});
  const auto ready = dir_.path() / "ready.json";
  // Polls for at most 600 times 50 ms, about 30 seconds.
  for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!std::filesystem::exists(ready))
    throw std::runtime_error("the test HTTPS server did not start");
  ready_ = nlohmann::json::parse(test_support::read_file(ready));
}

// The server ends when its standard input closes, with the child process, or
// (under Wine) when it sees the stop file.
TestServer::~TestServer() {
  // No child process means the detached server was used, which has to be told to stop. The pause
  // gives it a moment to notice the file before the members, the folder among them, are destroyed.
  if (!server_) {
    test_support::write_file(dir_.path() / "stop", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// An unknown listener name makes at() throw instead of yielding a port.
int TestServer::port(const std::string& listener) const { return ready_.at(listener).get<int>(); }

std::string TestServer::url(const std::string& path, const std::string& listener) const {
  return std::string(listener == "plain" ? "http" : "https") +
         "://localhost:" + std::to_string(port(listener)) + path;
}

std::string TestServer::ca_file() const {
  // The server reports the path as the host sees it, so it is converted to one this program can
  // open.
  return test_support::path_utf8(test_support::from_host_path(ready_.at("ca").get<std::string>()));
}

void TestServer::set_routes(const nlohmann::json& routes) {
  // Written under another name and then renamed, so the server does not pick up a half-written
  // table.
  const auto tmp = dir_.path() / "routes.json.tmp";
  test_support::write_file(tmp, routes.dump());
  std::filesystem::rename(tmp, dir_.path() / "routes.json");
}

std::vector<nlohmann::json> TestServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.path() / "requests.log");
  std::string line;
  // The log holds one JSON object per line, in the order they were written.
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

std::vector<nlohmann::json> TestServer::requests_for(const std::string& path) const {
  std::vector<nlohmann::json> out;
  for (auto& r : requests()) {
    if (r["path"] == path) out.push_back(r);
  }
  return out;
}

std::string header_of(const nlohmann::json& request, const std::string& name) {
  auto lower = [](std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const auto& pair : request.at("headers")) {
    // If a header was sent more than once, the first one wins.
    if (lower(pair[0].get<std::string>()) == lower(name)) return pair[1].get<std::string>();
  }
  return "";
}

std::string ClosedPort::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port()) + path;
}

}  // namespace keyloom::http::testing
