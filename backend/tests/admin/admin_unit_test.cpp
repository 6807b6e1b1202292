// Plain functions of the administration area: gauges, profile detection, signature checks.
#include "admin/deployment_profile.hpp"
#include "admin/signed_update.hpp"
#include "admin/system_gauges.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using namespace zorvel::admin;
namespace fs = std::filesystem;

// Only the two regular files count: 1000 + 24 = 1024 bytes. Following either link would add the
// 50,000 bytes stored elsewhere. A start path that is missing, is a file or is itself a link gives
// 0 rather than an error.
TEST(StorageGauge, CountsRegularFilesOnceAndNeverThroughLinks) {
    test::TempDir dir("zorvel-gauge");
    test::write_file(dir / "videos/a.mp4", std::string(1000, 'a'));
    test::write_file(dir / "videos/sub/b.mp4", std::string(24, 'b'));
    test::write_file(dir / "elsewhere/big.bin", std::string(50000, 'c'));
    fs::create_symlink(dir / "elsewhere/big.bin", dir / "videos/link.bin");
    fs::create_directory_symlink(dir / "elsewhere", dir / "videos/linked-dir");
    EXPECT_EQ(tree_size(dir / "videos"), 1024u);
    EXPECT_EQ(tree_size(dir / "missing"), 0u);
    EXPECT_EQ(tree_size(dir / "videos/a.mp4"), 0u);  // not a directory
    EXPECT_EQ(tree_size(dir / "videos/linked-dir"), 0u);

    // The path is climbed until something exists: there, yet and not are all missing, so the
    // answer is the directory above them.
    EXPECT_EQ(nearest_existing(dir / "not/yet/there"), dir.path());
    EXPECT_EQ(nearest_existing(dir / "videos"), dir / "videos");
}

TEST(SystemGauge, ReadsProcessorTimesAndMemory) {
    test::TempDir dir("zorvel-proc");
    // The first line adds up to 100 + 0 + 100 + 700 + 100 = 1000. Idle and I/O wait time, 700 and
    // 100, are not busy, which leaves 200. The "cpu0" line must not be added.
    test::write_file(dir / "stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    test::write_file(dir / "stat2", "cpu  150 0 150 800 100 0 0 0 0 0\n");
    const auto before = read_cpu_times(dir / "stat");
    const auto after = read_cpu_times(dir / "stat2");
    EXPECT_EQ(before.total, 1000u);
    EXPECT_EQ(before.busy, 200u);
    // Between the samples the total grows from 1000 to 1200 and busy time from 200 to 300, so 100
    // / 200 gives 50 %. Two equal samples have no elapsed time and must give 0, not a division by
    // zero.
    EXPECT_DOUBLE_EQ(cpu_percent(before, after), 50.0);
    EXPECT_DOUBLE_EQ(cpu_percent(after, after), 0.0);

    // The available figure comes from MemAvailable, not from MemFree, and a kB here is 1024 bytes.
    // A file without MemAvailable throws instead of reporting zero.
    test::write_file(dir / "meminfo", "MemTotal:       2048 kB\nMemFree:    100 kB\nMemAvailable:   512 kB\n");
    const auto memory = read_memory(dir / "meminfo");
    EXPECT_EQ(memory.total_bytes, 2048u * 1024);
    EXPECT_EQ(memory.available_bytes, 512u * 1024);
    test::write_file(dir / "broken", "MemTotal: 1 kB\n");
    EXPECT_THROW(read_memory(dir / "broken"), std::runtime_error);
    EXPECT_THROW(read_cpu_times(dir / "nothing"), std::runtime_error);
}

TEST(DeploymentProfile, NeedsBothApplianceMarkersAndIgnoresThemOffLinux) {
    test::TempDir dir("zorvel-profile");
    HostEnvironment host;
    host.uninstall_wrapper = dir / "zorvel-uninstall";
    host.sudoers_file = dir / "sudoers";
    struct Case {
        std::string os;
        bool wrapper, sudoers;
        const char* profile;
    };
    // One marker alone is not enough. An unknown system name such as "other" follows the Linux
    // rule, while Windows and macOS keep their profile with both markers present.
    const Case cases[] = {
        {"linux", false, false, "linux-desktop"}, {"linux", true, false, "linux-desktop"},
        {"linux", false, true, "linux-desktop"},  {"linux", true, true, "linux-headless"},
        {"other", true, true, "linux-headless"},  {"windows", true, true, "windows"},
        {"macos", true, true, "macos"},
    };
    for (const auto& c : cases) {
        // The rows share the same two paths, so markers left by the row before are removed first.
        // Removing a missing file is no error. The sudoers marker is written empty: its presence
        // is what counts.
        fs::remove(host.uninstall_wrapper);
        fs::remove(host.sudoers_file);
        if (c.wrapper) test::write_file(host.uninstall_wrapper, "#!/bin/sh\n");
        if (c.sudoers) test::write_file(host.sudoers_file, "");
        host.os = c.os;
        EXPECT_EQ(get_deployment_profile(host), c.profile) << c.os << c.wrapper << c.sudoers;
    }
}

TEST(SignedUpdate, OnlyAGoodValidSignatureOfAListedKeyCounts) {
    const std::string fpr = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string primary = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // VALIDSIG names the signing subkey first and the primary key last, and listing either one is
    // enough.
    const std::string good = "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 89ABCDEF01234567 Zorvel <release@zorvel>\n"
                             "[GNUPG:] VALIDSIG " + fpr + " 2026-12-15 1765790000 0 4 0 1 10 00 " + primary + "\n";
    struct Case {
        const char* name;
        std::string status;
        std::vector<std::string> keys;
        bool trusted;
    };
    // Keys are compared without regard to spaces or case, and an empty list trusts nothing. The
    // expired row carries a VALIDSIG with a listed fingerprint but no GOODSIG, so a matching
    // fingerprint alone must not count.
    const Case cases[] = {
        {"signing subkey listed", good, {fpr}, true},
        {"primary key listed, spaced and lower case", good, {"89ab cdef 0123 4567 89ab  cdef 0123 4567 89ab cdef"}, true},
        {"another key", good, {"FFFF"}, false},
        {"no key listed", good, {}, false},
        {"bad signature", "[GNUPG:] BADSIG 89ABCDEF01234567 Someone\n", {fpr}, false},
        {"expired key", "[GNUPG:] EXPKEYSIG 89ABCDEF01234567 Someone\n[GNUPG:] VALIDSIG " + fpr + " x\n", {fpr}, false},
        {"unknown key", "[GNUPG:] ERRSIG 89ABCDEF01234567 1 10 00 1765790000 9 -\n[GNUPG:] NO_PUBKEY 89ABCDEF01234567\n",
         {fpr}, false},
        {"nothing", "", {fpr}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(signature_trusted(c.status, c.keys), c.trusted) << c.name;
}
