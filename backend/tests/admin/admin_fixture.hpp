#pragma once
//! Shared by the administration tests: the service with a pinned host, generated images, and
//! reading the broadcasts of the playback WebSocket.

#include "admin/deployment_profile.hpp"
#include "platform/process/process.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zorvel::test {

/// The service as a Linux desktop whose appliance markers live in the test's own directory
/// (absent unless a test creates them) and whose exit is recorded instead of ending the run.
struct AdminServiceOptions {
    std::string os = "linux";
    std::function<void(admin::HostEnvironment&)> adjust_host = {};
    std::function<void(const std::filesystem::path& root)> prepare = {};
    std::map<std::string, std::string> env = {};
};

inline TestService admin_service(AdminServiceOptions options = {}) {
    return TestService({.env = options.env,
                        .prepare = options.prepare,
                        .configure = [options](app::ApplicationOptions& o) {
                            const auto markers = o.context->root_dir.parent_path() / "markers";
                            o.adjust_host = [options, markers](admin::HostEnvironment& host) {
                                host.os = options.os;
                                host.uninstall_wrapper = markers / "zorvel-uninstall";
                                host.sudoers_file = markers / "sudoers-zorvel";
                                host.exit_process = [](int status) {
                                    ADD_FAILURE() << "unexpected exit with status " << status;
                                };
                                if (options.adjust_host) options.adjust_host(host);
                            };
                        }});
}

/// A PNG of the given size made by the image tools.
inline std::filesystem::path make_png(const std::filesystem::path& file, int width, int height) {
    std::filesystem::create_directories(file.parent_path());
    const auto r = process::run({"vips", "black", file.string(), std::to_string(width), std::to_string(height),
                                 "--bands", "3"});
    if (!r.succeeded()) throw std::runtime_error("vips black: " + r.err);
    return file;
}

inline std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/// A small PNG file whose header announces width × height pixels (its data is a stub).
inline std::string png_announcing(std::uint32_t width, std::uint32_t height) {
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32_of(type + data));
    };
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           chunk("IEND", "");
}

/// Width and height read back by the image tools.
inline std::array<int, 2> image_shape(const std::filesystem::path& file) {
    std::array<int, 2> shape{};
    const char* fields[] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        const auto r = process::run({"vipsheader", "-f", fields[i], file.string()});
        shape[static_cast<std::size_t>(i)] = r.succeeded() ? std::stoi(r.out) : -1;
    }
    return shape;
}

/// A playback client past its connection sequence (boot id, then the three states).
struct Listener {
    WsClient ws;
    explicit Listener(std::uint16_t port) : ws(port, "/ws/playback") {
        for (int i = 0; i < 4; ++i) ws.receive_json();
    }
    /// The next message with this event, skipping the others.
    std::optional<nlohmann::ordered_json> next(const std::string& event,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        while (auto m = ws.receive_json(timeout)) {
            if ((*m)["event"] == event) return m;
        }
        return std::nullopt;
    }
};

/// Regular files anywhere below `dir`.
inline std::size_t files_below(const std::filesystem::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

inline HttpResult put_json(HttpClient& client, const std::string& target, const nlohmann::ordered_json& body) {
    return client.request("PUT", target, {{"Content-Type", "application/json"}}, body.dump());
}

inline HttpResult post_json(HttpClient& client, const std::string& target, const nlohmann::ordered_json& body) {
    return client.request("POST", target, {{"Content-Type", "application/json"}}, body.dump());
}

inline HttpResult post_file(HttpClient& client, const std::string& target, const std::string& content,
                            const std::string& filename = "upload.bin") {
    const std::string boundary = "zorvelAdminBoundary42";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" +
                             boundary + "--\r\n";
    return client.request("POST", target, {{"Content-Type", "multipart/form-data; boundary=" + boundary}}, body);
}

}  // namespace zorvel::test
