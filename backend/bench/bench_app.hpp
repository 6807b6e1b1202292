#pragma once
//! The service assembled in the benchmark's own process on a port chosen by the system, with a
//! throw-away root, for figures that need the library's functions next to its HTTP routes.

#include "app/application.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace zorvel::bench {

class InProcessService {
public:
    /// Assembles and starts the service; throws when it does not get ready.
    explicit InProcessService(const std::string& label);
    ~InProcessService();
    InProcessService(const InProcessService&) = delete;
    InProcessService& operator=(const InProcessService&) = delete;

    app::Application& app() { return *app_; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::unique_ptr<app::Application> app_;
    std::uint16_t port_ = 0;
    std::thread loop_;
};

}  // namespace zorvel::bench
