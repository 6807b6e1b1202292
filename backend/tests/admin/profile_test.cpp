// The profile handlers with stand-in host programs, and the mDNS publication where no daemon runs.
#include "admin/admin_fixture.hpp"
#include "admin/mdns_publisher.hpp"
#include "admin/profile_handler.hpp"
#include "fixtures/stand_in_program.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::test;
namespace fs = std::filesystem;

namespace {

// Checks how the profile handlers restart, update and uninstall, then what the mDNS publisher
// writes to the log. RecordingHost gives a handler a host whose effects can be read back: sudo is
// a script that notes its arguments in a file, commands are kept in a list before they run, and an
// exit only stores its status. The hooks capture this, so a recording has to stay in place and
// outlive any use of the handler built from it.
struct RecordingHost {
    TempDir dir{"zorvel-host"};
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path calls = dir / "calls";
    std::vector<std::vector<std::string>> runs;
    // -1 means that no exit was asked for, which keeps it apart from a clean exit with 0.
    int exits = -1;

    // In "systemctl restart zorvel-kiosk.service" the unit is the script's third argument, which
    // is why the script tests $3. The call is written to the file before the script can fail with
    // status 5.
    admin::HostEnvironment host(const std::string& os) {
        admin::HostEnvironment h;
        h.os = os;
        // The kiosk unit fails to restart; the back-end unit restarts.
        h.sudo = write_stand_in_program(dir.path(), "sudo",
                                        "echo \"$@\" >> " + calls.string() + "\n"
                                        "case \"$3\" in zorvel-kiosk.service) echo 'Unit not found' >&2; exit 5;; esac\n")
                     .string();
        // The command is recorded and then really run, so the handler meets the script's true exit
        // status.
        h.run = [this](const std::vector<std::string>& argv, const process::RunOptions& options) {
            runs.push_back(argv);
            return process::run(argv, options);
        };
        h.exit_process = [this](int status) { exits = status; };
        return h;
    }
};

}  // namespace

TEST(ProfileHandlers, DesktopProfilesExitForTheirSupervisorAndRefuseUpdates) {
    struct Case {
        const char* os;
        const char* profile;
        const char* update_start;
        const char* instructions_start;
    };
    const Case cases[] = {
        {"linux", "linux-desktop", "La mise à jour automatique n'est pas encore disponible sur Linux (bureau)", "Pour désinstaller Zorvel"},
        {"windows", "windows", "La mise à jour automatique n'est pas encore disponible sur Windows", "Ouvrez « Applications"},
        {"macos", "macos", "La mise à jour automatique n'est pas encore disponible sur macOS", "Quittez Zorvel"},
    };
    for (const auto& c : cases) {
        // A new recording for each profile, so an exit or a command from one case cannot satisfy
        // the next.
        RecordingHost recording;
        auto handler = admin::make_profile_handler(c.profile, recording.host(c.os));
        EXPECT_EQ(handler->profile(), c.profile);
        EXPECT_FALSE(handler->can_self_uninstall());
        EXPECT_FALSE(handler->supports_git_versioning());
        EXPECT_TRUE(handler->uninstall_instructions().starts_with(c.instructions_start)) << c.os;
        // The refusal arrives as an exception. If none is thrown, ADD_FAILURE reports it and the
        // remaining cases still run.
        try {
            handler->apply_update();
            ADD_FAILURE() << c.os << ": no UpdateUnsupported";
        } catch (const admin::UpdateUnsupported& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.starts_with(c.update_start)) << text;
            EXPECT_NE(text.find(std::string("(") + admin::RELEASES_PAGE + ")"), std::string::npos) << text;
        }
        handler->restart_services();
        // A desktop profile restarts by ending its own process with status 0, without running a
        // command.
        EXPECT_EQ(recording.exits, 0) << c.os;
        EXPECT_TRUE(recording.runs.empty()) << c.os;
    }
}

TEST(ProfileHandlers, ApplianceRestartsTheBackEndEvenWhenTheKioskFails) {
    RecordingHost recording;
    auto handler = admin::make_profile_handler("linux-headless", recording.host("linux"));
    EXPECT_TRUE(handler->can_self_uninstall());
    EXPECT_TRUE(handler->supports_git_versioning());
    EXPECT_EQ(handler->uninstall_instructions(), "");
    handler->restart_services();
    // The kiosk call comes first and fails, yet the back-end call still follows it.
    EXPECT_EQ(read_file(recording.calls),
              "systemctl restart zorvel-kiosk.service\nsystemctl restart zorvel-backend.service\n");
    // The handler leaves the process alone here: restarting the back-end unit is left to
    // systemctl.
    EXPECT_EQ(recording.exits, -1);
    // Any unexpected name gets the appliance's handler.
    EXPECT_EQ(admin::make_profile_handler("solaris", recording.host("other"))->profile(), "linux-headless");
}

TEST(Mdns, WithoutADaemonOnlyThePublicationWarningIsLogged) {
    auto service = admin_service();
    const auto log = service.root() / "data/logs/technical.log";
    service.restart();  // the stop ends the registration thread before the log is read
    const auto text = read_file(log);
    EXPECT_NE(text.find("WARNING zorvel.mdns: Échec de la publication mDNS (zorvel.local restera indisponible) : "),
              std::string::npos)
        << text;
    // After a publication that failed, the stop must not add a second complaint about withdrawing
    // it.
    EXPECT_EQ(text.find("zorvel.mdns: Échec de l'arrêt"), std::string::npos) << text;
}

TEST(Mdns, ApplianceStartsNoThreadAndLogsNothing) {
    // The publisher is tried alone first: start() and stop() must both return with nothing
    // published.
    admin::MdnsPublisher publisher({.host_label = "zorvel", .port = 8000, .profile = "linux-headless", .system = "Linux"});
    publisher.start();
    publisher.stop();
    EXPECT_FALSE(publisher.published());
    // The empty marker files are created beside the service root by the prepare hook. The restart
    // then puts both a stop and a start behind the log that is searched.
    auto service = admin_service({.prepare = [](const fs::path& root) {
        write_file(root.parent_path() / "markers/zorvel-uninstall", "");
        write_file(root.parent_path() / "markers/sudoers-zorvel", "");
    }});
    service.restart();
    EXPECT_EQ(read_file(service.root() / "data/logs/technical.log").find("zorvel.mdns"), std::string::npos);
}
