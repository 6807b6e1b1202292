#pragma once
//! A small blocking HTTP and WebSocket client for tests that speak to the real server.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zorvel::test {

struct HttpResult {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body); }
    std::string header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        return it == headers.end() ? std::string() : it->second;
    }
};

/// One keep-alive connection to 127.0.0.1:port.
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port);
    ~HttpClient();
    HttpResult request(const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {}, const std::string& body = {});
    HttpResult get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
        return request("GET", target, headers);
    }
    /// Sends raw bytes and reads whatever answer comes (malformed requests, cut-off bodies).
    std::string raw(const std::string& bytes, bool close_after_send = false);
    bool connection_open();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class WsClient {
public:
    /// `headers` go with the upgrade request (a Cookie, for one).
    WsClient(std::uint16_t port, const std::string& path, const std::map<std::string, std::string>& headers = {});
    ~WsClient();
    void send(const std::string& text);
    void send_json(const nlohmann::ordered_json& message) { send(message.dump()); }
    /// The next text frame; nullopt when none arrives within the time-out or the connection ended.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<nlohmann::ordered_json> receive_json(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zorvel::test
