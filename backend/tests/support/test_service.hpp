#pragma once
//! The real service started in-process on a port of the system's choice, with its own data root.

#include "app/application.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace zorvel::test {

struct TestServiceOptions {
    std::map<std::string, std::string> env;  // ZORVEL_ variables seen by the settings
    bool frontend = true;                    // a small front end with index.html and 404.html
    /// Runs on the data root before the service is assembled (seed files, a database).
    std::function<void(const std::filesystem::path& root)> prepare;
    /// Adjusts the application's options (shortened timers).
    std::function<void(app::ApplicationOptions&)> configure;
};

class TestService {
public:
    explicit TestService(TestServiceOptions options = {});
    ~TestService();

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    app::Application& app() { return *app_; }
    HttpClient client() const { return HttpClient(port_); }
    /// Runs `fn` on the event loop and waits for it.
    void on_loop(const std::function<void()>& fn);
    /// Stops the service (if it still runs) and starts it again on the same data root, as the
    /// supervisor does after the process exited. The port changes.
    void restart();

private:
    void start();

    TempDir dir_;
    std::filesystem::path root_;
    app::ApplicationOptions app_options_;
    std::unique_ptr<app::Application> app_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace zorvel::test
