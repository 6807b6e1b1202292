/*
 * Carries out restart, uninstall and update in the way each deployment profile allows. The factory
 * turns a profile name into one of two handlers: desktop systems share one that differs only in
 * its texts, ends the process to restart and refuses to update, while the appliance drives
 * systemctl, the uninstaller and a signed update. Both reach the machine through the functions in
 * their HostEnvironment, so replacing those redirects the effects. The base class supplies the
 * refusals for operations a handler does not override.
 */
#include "admin/profile_handler.hpp"

#include "admin/admin_messages.hpp"
#include "admin/signed_update.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

#include <chrono>

namespace zorvel::admin {

namespace {

auto log() { return logging::get("zorvel.profiles"); }

// Applies to each unit separately, so two units that hang can take 30 seconds together.
constexpr std::chrono::seconds UNIT_RESTART_TIMEOUT{15};

/// Desktop installations are restarted by whoever started the process (the tray program, a
/// user unit): ending at once is the restart. Committed data is safe in the write-ahead log.
class DesktopHandler : public ProfileHandler {
public:
    // The texts are kept as bare pointers, not copied, and must outlive the handler.
    DesktopHandler(std::string profile, HostEnvironment host, const char* exit_line, const char* instructions,
                   const char* update_text)
        : ProfileHandler(std::move(profile), std::move(host)),
          exit_line_(exit_line),
          instructions_(instructions),
          update_text_(update_text) {}

    void restart_services() override {
        log()->info("{}", exit_line_);
        // exit_process skips the orderly shutdown, so lines still buffered would be lost without
        // this.
        log()->flush();
        host_.exit_process(0);
    }
    std::string uninstall_instructions() const override { return instructions_; }
    // The text is chosen at run time, hence fmt::runtime: its placeholders are checked only when
    // this is called, and they must fit the single argument, the releases page.
    void apply_update() override { throw UpdateUnsupported(fmt::format(fmt::runtime(update_text_), RELEASES_PAGE)); }

private:
    const char* exit_line_;
    const char* instructions_;
    const char* update_text_;
};

class LinuxHeadlessHandler : public ProfileHandler {
public:
    using ProfileHandler::ProfileHandler;

    void restart_services() override {
        // The back end comes last: restarting it ends this process.
        for (const char* unit : {KIOSK_SERVICE_UNIT, BACKEND_SERVICE_UNIT}) {
            // Failures are caught per unit, so a kiosk that does not restart cannot keep the back
            // end from being restarted. Callers learn of them only from the log.
            try {
                const auto result = host_.run({host_.sudo, "systemctl", "restart", unit},
                                              {.timeout = UNIT_RESTART_TIMEOUT});
                if (result.succeeded()) {
                    log()->info(messages::UNIT_RESTARTED, unit);
                } else {
                    // The timeout is examined first, so the exit code and error output are shown
                    // only when the time limit was not the cause.
                    const auto error = result.timed_out ? std::string("délai dépassé")
                                                        : fmt::format("code {} : {}", result.exit_code, result.err);
                    log()->error(messages::UNIT_RESTART_FAILED, unit, error);
                }
            } catch (const std::exception& e) {
                log()->error(messages::UNIT_RESTART_FAILED, unit, e.what());
            }
        }
    }
    bool can_self_uninstall() const override { return true; }
    void start_uninstall() override {
        // A session of its own: the uninstaller stops this service and must outlive it.
        host_.start_detached({host_.sudo, host_.uninstall_wrapper.string()});
        log()->info("{}", messages::UNINSTALL_STARTED);
    }
    // Empty because this profile uninstalls by itself; can_self_uninstall tells callers which of
    // the two to use.
    std::string uninstall_instructions() const override { return {}; }
    bool supports_git_versioning() const override { return true; }
    void apply_update() override {
        // Throws when the update is refused or fails, and the restart below is then skipped: the
        // services keep running undisturbed.
        pull_signed_update(host_);
        restart_services();
    }
};

}  // namespace

// Reaching this is a programming error, hence logic_error: can_self_uninstall is to be asked
// first.
void ProfileHandler::start_uninstall() {
    throw std::logic_error("désinstallation automatique non prise en charge sur le profil " + profile_);
}

void ProfileHandler::apply_update() {
    throw UpdateUnsupported(fmt::format(messages::UPDATE_UNSUPPORTED_DEFAULT, RELEASES_PAGE));
}

// Takes the host by value and moves it into the handler, which owns its copy from then on.
std::unique_ptr<ProfileHandler> make_profile_handler(const std::string& profile, HostEnvironment host) {
    if (profile == PROFILE_LINUX_DESKTOP) {
        return std::make_unique<DesktopHandler>(profile, std::move(host), messages::EXIT_FOR_RESTART_LINUX,
                                                messages::UNINSTALL_LINUX, messages::UPDATE_UNSUPPORTED_LINUX);
    }
    if (profile == PROFILE_WINDOWS) {
        return std::make_unique<DesktopHandler>(profile, std::move(host), messages::EXIT_FOR_RESTART_WINDOWS,
                                                messages::UNINSTALL_WINDOWS, messages::UPDATE_UNSUPPORTED_WINDOWS);
    }
    if (profile == PROFILE_MACOS) {
        return std::make_unique<DesktopHandler>(profile, std::move(host), messages::EXIT_FOR_RESTART_MACOS,
                                                messages::UNINSTALL_MACOS, messages::UPDATE_UNSUPPORTED_MACOS);
    }
    // The handler is given the appliance's name rather than the one received: "other" yields a
    // handler whose profile() is "linux-headless".
    return std::make_unique<LinuxHeadlessHandler>(PROFILE_LINUX_HEADLESS, std::move(host));
}

}  // namespace zorvel::admin
