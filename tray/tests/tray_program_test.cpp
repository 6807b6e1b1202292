// The whole ZorvelTray program under Xvfb, whose X server has no system tray: it must run without an
// icon and keep supervising. A copy of the program is run from a scratch directory where the stub
// back end lies beside it as "ZorvelBackend", and a stand-in xdg-open records the pages it opens.
#include "stub_children.hpp"
#include "stub_http_server.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using namespace std::chrono_literals;

constexpr auto event_timeout = 30s;  // Xvfb and a sanitized Qt take a few seconds to start

class TrayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        QDir root(scratch.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("home"));
        root.mkpath(QStringLiteral("fakebin"));
        namespace fs = std::filesystem;
        fs::copy_file(ZORVEL_TRAY_PROGRAM, program().toStdString());
        fs::copy_file(ZORVEL_TRAY_STUB_BACKEND, root.filePath(QStringLiteral("bin/ZorvelBackend")).toStdString());

        QFile opener(root.filePath(QStringLiteral("fakebin/xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened_file()).toUtf8());
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override {
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            tray.waitForFinished(10000);
        }
    }

    QString program() const { return QDir(scratch.path()).filePath(QStringLiteral("bin/ZorvelTray")); }
    QString opened_file() const { return QDir(scratch.path()).filePath(QStringLiteral("opened.txt")); }

    void start_tray(const QStringList& switches) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZORVEL_TRAY_ADMIN_URL"), health.url());
        environment.insert(QStringLiteral("ZORVEL_STUB_CONTROL_PORT"), QString::number(children.port()));
        environment.insert(QStringLiteral("HOME"), QDir(scratch.path()).filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("PATH"), QDir(scratch.path()).filePath(QStringLiteral("fakebin")) +
                                                       QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        // Qt's and fontconfig's start-up allocations are reported as leaks at a normal exit.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        tray.setProcessEnvironment(environment);
        tray.setProcessChannelMode(QProcess::SeparateChannels);
        tray.start(QStringLiteral(XVFB_RUN), QStringList{QStringLiteral("-a"), program()} + switches);
        ASSERT_TRUE(tray.waitForStarted());
    }

    /// Ends the tray from outside (as a session logout does) and returns what it logged.
    QString end_tray(long long tray_pid) {
        ::kill(static_cast<pid_t>(tray_pid), SIGTERM);
        EXPECT_TRUE(tray.waitForFinished(30000));
        return QString::fromUtf8(tray.readAllStandardError());
    }

    /// Waits for the stand-in xdg-open to record a page.
    QString wait_for_opened_page() {
        const auto deadline = std::chrono::steady_clock::now() + event_timeout;
        QFile file(opened_file());
        while (!file.exists() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    QTemporaryDir scratch;
    testing::StubHttpServer health;
    testing::StubChildren children;
    QProcess tray;
};

TEST_F(TrayProgram, RunsWithoutASystemTrayAndKeepsTheBackEndGoing) {
    health.set_default_status(503);  // nothing healthy answers yet: the tray starts its own back end
    start_tray({QStringLiteral("--startup")});
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    const long long tray_pid = children.parent_pid(0);

    children.tell_exit(0, 0);  // the back end's own restart
    ASSERT_TRUE(children.wait_for_started(2, event_timeout));
    EXPECT_EQ(children.parent_pid(1), tray_pid);

    const QString log = end_tray(tray_pid);
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING zorvel.tray: Zone de notification indisponible"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("INFO zorvel.tray.supervisor: ZorvelBackend démarré (pid=%1)").arg(children.pid(1))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ZorvelBackend s'est arrêté — relance dans 2s"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(opened_file())) << "--startup opens no page";
}

// What a desktop session sends at logout: the tray ends its back end in order before it exits,
// rather than leaving it serving with nobody supervising it.
TEST_F(TrayProgram, TerminationSignalEndsTheBackEndLikeQuitter) {
    health.set_default_status(503);
    start_tray({QStringLiteral("--startup")});
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    const QString log = end_tray(children.parent_pid(0));
    EXPECT_TRUE(children.wait_for_gone(0, event_timeout)) << "the back end outlived its tray";
    EXPECT_TRUE(log.contains(QStringLiteral("Signal d'arrêt reçu"))) << log.toStdString();
    EXPECT_EQ(children.started(), 1) << "no back end is started again while the tray ends";
}

TEST_F(TrayProgram, OpensTheAdminPageOnceItsBackEndIsReady) {
    health.script({503, 503});  // the start-up probe, then one probe of the waiting opener
    health.set_default_status(200);
    start_tray({});
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    EXPECT_EQ(wait_for_opened_page(), health.url());
    const QString log = end_tray(children.parent_pid(0));
    EXPECT_TRUE(log.contains(QStringLiteral("Backend prêt — ouverture du navigateur sur %1").arg(health.url())))
        << log.toStdString();
}

TEST_F(TrayProgram, BackEndAlreadyServingOnlyOpensTheAdminPage) {
    health.set_default_status(200);
    start_tray({});
    ASSERT_TRUE(tray.waitForFinished(std::chrono::milliseconds(event_timeout).count()));
    EXPECT_EQ(tray.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tray.exitCode(), 0);
    const QString log = QString::fromUtf8(tray.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("Zorvel est déjà actif en arrière-plan. Ouverture de l'interface web.")))
        << log.toStdString();
    EXPECT_EQ(wait_for_opened_page(), health.url());
    EXPECT_EQ(children.started(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("Zone de notification"))) << "no icon was set up";
}

}  // namespace
}  // namespace zorvel::tray
