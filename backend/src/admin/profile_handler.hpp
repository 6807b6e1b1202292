#pragma once
//! The platform-dependent operations of each deployment profile: restart, uninstall, update.

#include "admin/deployment_profile.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace zorvel::admin {

/// The profile cannot apply an update by itself; `what()` is meant for the user.
class UpdateUnsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The update was fetched but is not trusted: the working copy is back on the running commit.
class UpdateRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProfileHandler {
public:
    explicit ProfileHandler(std::string profile, HostEnvironment host)
        : profile_(std::move(profile)), host_(std::move(host)) {}
    virtual ~ProfileHandler() = default;

    const std::string& profile() const { return profile_; }
    const HostEnvironment& host() const { return host_; }

    virtual void restart_services() = 0;
    virtual bool can_self_uninstall() const { return false; }
    /// Only for handlers that can uninstall by themselves; throws when the uninstaller cannot start.
    virtual void start_uninstall();
    virtual std::string uninstall_instructions() const = 0;
    virtual bool supports_git_versioning() const { return false; }
    /// Throws UpdateUnsupported (desktop profiles), UpdateRefused, or any error of git.
    virtual void apply_update();

protected:
    std::string profile_;
    HostEnvironment host_;
};

/// The handler of `profile`; any name that is not a desktop profile gets the appliance's.
std::unique_ptr<ProfileHandler> make_profile_handler(const std::string& profile, HostEnvironment host);

}  // namespace zorvel::admin
