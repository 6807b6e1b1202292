// The update check against a local stand-in of the release service, version keys, asset
// matching, and the signed-update rule on throw-away git repositories with keys made here.
#include "admin/admin_fixture.hpp"
#include "admin/profile_handler.hpp"
#include "admin/signed_update.hpp"
#include "admin/update_check.hpp"
#include "admin/version_key.hpp"
#include "core/config/load_settings.hpp"
#include "platform/http/server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <regex>

using namespace zorvel;
using namespace zorvel::test;
using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

/// Answers GET /repos/{owner}/{repo}/releases/latest with a fixed body, on a port of its own.
class ReleaseServer {
public:
    // The handler holds its own copies of the body and status but reaches `agent` through `this`,
    // so the object must stay in place while the server runs. The loop thread starts last, once
    // the port is known and the server has been started.
    explicit ReleaseServer(json release, int status = 200) {
        auto router = std::make_shared<http::Router>();
        http::RouteGroup group("releases");
        group.get("/repos/{owner}/{repo}/releases/latest", [release, status, this](http::Request& req) {
            // Keeps the user agent of the latest request, or an empty text when the header is
            // absent. A test reads it after the update check has answered, when this request is
            // already over.
            agent = req.header("user-agent").value_or("");
            return http::Response::json(status, release);
        });
        router->add_group(std::move(group));
        server_ = std::make_unique<http::Server>(loop_, router, http::ServerOptions{.address = "127.0.0.1", .port = 0,
                                                                                   .worker_threads = 1, .file_threads = 1});
        port = server_->listen();
        server_->start();
        thread_ = std::thread([this] { loop_.run(); });
    }
    // The stop is posted so that it runs on the loop's own thread. Stopping the loop makes run()
    // return, which lets the thread be joined. The server is joined after that, before any member
    // its handler uses is destroyed.
    ~ReleaseServer() {
        boost::asio::post(loop_, [this] { server_->stop(); loop_.stop(); });
        thread_.join();
        server_->join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::uint16_t port = 0;
    std::string agent;

private:
    boost::asio::io_context loop_;
    std::unique_ptr<http::Server> server_;
    std::thread thread_;
};

// Builds a release in the form the check reads, with only the tag and the assets left to the
// caller. The default is an empty array, so "assets" is present as a list even when a test gives
// none.
json release_with_assets(std::string tag, json assets = json::array()) {
    return {{"tag_name", std::move(tag)}, {"name", "Printemps"}, {"body", "Notes"}, {"published_at", "2026-12-01T10:00:00Z"},
            {"html_url", "https://example.invalid/releases/v3.0.1"}, {"assets", std::move(assets)}};
}

// Starts a service that believes it runs on `os` and asks `api_base` for releases. Both strings
// are captured by value because the inner callback is stored in the options and runs after the
// outer one has returned.
TestService service_with_release(const std::string& os, const std::string& api_base) {
    return TestService({.configure = [os, api_base](app::ApplicationOptions& o) {
        // The markers folder sits beside the data root, inside the test's own tree, and nothing
        // here creates the two files. The host's real uninstall wrapper and sudoers file therefore
        // have no part in the result.
        const auto markers = o.context->root_dir.parent_path() / "markers";
        o.adjust_host = [os, markers](admin::HostEnvironment& host) {
            host.os = os;
            host.uninstall_wrapper = markers / "zorvel-uninstall";
            host.sudoers_file = markers / "sudoers-zorvel";
        };
        o.release_query.api_base = api_base;
    }});
}

}  // namespace

TEST(VersionKey, ComparesNumbersOnly) {
    using admin::version_key;
    // Each run of digits becomes one number and the rest is dropped: "v3.1.0-beta.2" gives 3, 1,
    // 0, then the 2 after "beta". A text without digits gives three zeros, which rank below any
    // real release.
    EXPECT_EQ(version_key("v3.1.0-beta.2"), (std::vector<std::uint64_t>{3, 1, 0, 2}));
    EXPECT_EQ(version_key(""), (std::vector<std::uint64_t>{0, 0, 0}));
    EXPECT_EQ(version_key("release"), (std::vector<std::uint64_t>{0, 0, 0}));
    struct Case {
        const char* latest;
        bool newer;
    };
    // Keys compare as vectors, number by number, and a longer key wins when the shorter is its
    // prefix. So "V3.0.0-rc.1" gives {3,0,0,1} and counts as newer than {3,0,0}. "v10.0.0" is
    // newer because 10 > 3, although as text "10" would sort before "3".
    for (const auto& c : {Case{"v3.0.1", true}, Case{"V3.0.0", false}, Case{"V2.9.9", false},
                          Case{"V3.0.0-rc.1", true}, Case{"", false}, Case{"v10.0.0", true}}) {
        EXPECT_EQ(version_key(c.latest) > version_key("V3.0.0"), c.newer) << c.latest;
    }
    // The "-4-gabc1234" that git describe appends (commits since the tag, then the abbreviated
    // hash) is cut off. An existing "v" keeps its case, and a text without one gets a capital "V",
    // even a bare commit hash.
    EXPECT_EQ(admin::version_of_tag("v3.1.0-4-gabc1234"), "v3.1.0");
    EXPECT_EQ(admin::version_of_tag("3.1.0"), "V3.1.0");
    EXPECT_EQ(admin::version_of_tag("abc1234"), "Vabc1234");
}

TEST(UpdateCheck, MatchesTheFirstInstallerOfTheProfile) {
    const auto release = release_with_assets("v3.0.1", {{{"name", "notes.txt"}, {"browser_download_url", "u0"}, {"size", 1}},
                                                        {{"name", "Setup.EXE"}, {"browser_download_url", "u1"}, {"size", 2}},
                                                        {{"name", "setup-2.exe"}, {"browser_download_url", "u2"}, {"size", 3}}});
    // The text file is passed over, and "Setup.EXE" matches despite its capitals. "setup-2.exe"
    // would match too, so this also fixes that the first match in list order wins.
    ASSERT_TRUE(admin::matching_asset("windows", release));
    EXPECT_EQ((*admin::matching_asset("windows", release))["name"], "Setup.EXE");
    EXPECT_FALSE(admin::matching_asset("linux-desktop", release));
    EXPECT_FALSE(admin::matching_asset("linux-headless", release));

    // With no asset for the profile, the release page stands in as the download link and the asset
    // fields are null rather than missing. The update itself is still announced.
    const auto result = admin::check_result({"linux-desktop", false, {}, release, "t"});
    EXPECT_EQ(result["download_url"], result["html_url"]);
    EXPECT_TRUE(result["asset_name"].is_null());
    EXPECT_TRUE(result["asset_size"].is_null());
    EXPECT_EQ(result["has_update"], true);

    // A release with no tag, page link or assets must not throw. The texts come out empty, no
    // update is claimed since an empty version has the key {0,0,0}, and the link falls back to the
    // constant releases page.
    const auto untagged = admin::check_result({"windows", false, {}, json{{"name", ""}}, "t"});
    EXPECT_EQ(untagged["latest_version"], "");
    EXPECT_EQ(untagged["release_title"], "");
    EXPECT_EQ(untagged["has_update"], false);
    EXPECT_EQ(untagged["html_url"], admin::RELEASES_PAGE);
}

TEST(UpdateApi, OnlineCheckDescribesTheReleaseForThisProfile) {
    ReleaseServer releases(release_with_assets("v3.0.1", {{{"name", "zorvel.deb"}, {"browser_download_url", "https://d/z.deb"}, {"size", 1234}},
                                                          {{"name", "Zorvel Setup.exe"}, {"browser_download_url", "https://d/z.exe"}, {"size", 99}}}));
    auto service = service_with_release("windows", releases.base());
    const auto r = service.client().get("/api/updates/check");
    ASSERT_EQ(r.status, 200);
    const auto j = r.json();
    std::vector<std::string> keys;
    // The names are collected into a vector, so the comparison fixes the order of the fields as
    // well as their presence. A field added, renamed or moved in the answer must be changed here
    // too.
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"online", "current_version", "current_tag", "current_commit", "latest_version",
                                              "has_update", "release_title", "release_notes", "published_at", "html_url",
                                              "can_auto_apply", "download_url", "asset_name", "asset_size",
                                              "deployment_profile", "checked_at"}));
    EXPECT_EQ(j["online"], true);
    EXPECT_EQ(j["current_version"], "V3.0.0");
    EXPECT_EQ(j["current_commit"], "unknown");
    EXPECT_EQ(j["has_update"], true);
    // The .deb comes first in the list, yet the Windows profile must take the .exe. Its size, 99
    // against 1234, shows that link and size come from the same asset.
    EXPECT_EQ(j["download_url"], "https://d/z.exe");
    EXPECT_EQ(j["asset_size"], 99);
    EXPECT_EQ(j["can_auto_apply"], false);
    EXPECT_EQ(j["deployment_profile"], "windows");
    // Nineteen characters cover a date and time such as "2026-12-01T10:00:00". Exactly six digits
    // of microseconds and a UTC offset written "+00:00", not "Z", must follow.
    EXPECT_TRUE(std::regex_match(j["checked_at"].get<std::string>(), std::regex(R"(.{19}\.\d{6}\+00:00)")));
    EXPECT_EQ(releases.agent, "Zorvel-Updater/2.0 (+https://github.com/zorvel-studio/zorvel)");
}

TEST(UpdateApi, UnreachableOrBrokenReleaseServiceGivesTheOfflineForm) {
    ReleaseServer failing(json{{"message", "rate limited"}}, 403);
    // Two kinds of failure must give the same answer: port 1 on the loopback, where no server is
    // expected, and a server that does answer, but with 403 and a JSON body that is no release.
    for (const auto& base : {std::string("http://127.0.0.1:1"), failing.base()}) {
        auto service = service_with_release("linux", base);
        const auto r = service.client().get("/api/updates/check");
        // The failure belongs to the release service, so the route itself still answers 200.
        // Clients tell the case apart by `online` and the null fields.
        ASSERT_EQ(r.status, 200);
        const auto j = r.json();
        EXPECT_EQ(j["online"], false) << base;
        EXPECT_EQ(j["has_update"], false);
        EXPECT_TRUE(j["latest_version"].is_null());
        EXPECT_TRUE(j["download_url"].is_null());
        EXPECT_EQ(j["message"], "Impossible de contacter les serveurs de mise à jour (hors ligne ou indisponible).");
    }
}

TEST(UpdateApi, ApplyIsRefusedOffTheAppliance) {
    auto service = service_with_release("windows", "http://127.0.0.1:1");
    // The release address is unreachable here too, yet the answer is the profile's own refusal and
    // not the offline message: the profile alone decides it.
    const auto r = service.client().request("POST", "/api/updates/apply");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["detail"], "La mise à jour automatique n'est pas encore disponible sur ce profil — téléchargez la "
                                  "dernière version depuis les releases GitHub du projet.");
}

namespace {

/// Throw-away keys and repositories: an "origin" and the appliance's clone of it.
class SignedRepos : public ::testing::Test {
protected:
    // The order matters: the homes exist before gpg uses them, the keys before the first signed
    // commit, and the clone comes after "v1". Every test therefore starts with the appliance level
    // with origin, and a later commit on origin is the pending update.
    void SetUp() override {
        for (const auto* home : {&signer_home_, &stranger_home_, &keyring_}) {
            fs::create_directories(*home);
            // GnuPG complains about a home folder that others can access, so each one is limited
            // to its owner.
            fs::permissions(*home, fs::perms::owner_all);
        }
        trusted_ = make_key(signer_home_, "Zorvel Release <release@zorvel.test>");
        stranger_ = make_key(stranger_home_, "Someone Else <else@zorvel.test>");
        // The appliance's keyring knows only the public half of the trusted key.
        const auto exported = dir_ / "trusted.asc";
        gpg(signer_home_, {"--armor", "--output", exported.string(), "--export", trusted_});
        gpg(keyring_, {"--import", exported.string()});

        ASSERT_TRUE(process::run({"git", "init", "-q", "-b", "main", origin_.string()}).succeeded());
        commit(origin_, "v1", signer_home_, trusted_);
        ASSERT_TRUE(process::run({"git", "clone", "-q", origin_.string(), appliance_.string()}).succeeded());
    }
    // gpg starts background agents for each home. They are ended here because `dir_`, which holds
    // the homes, is removed only when the fixture is destroyed, after TearDown.
    void TearDown() override {
        for (const auto* home : {&signer_home_, &stranger_home_, &keyring_})
            process::run({"env", "GNUPGHOME=" + home->string(), "gpgconf", "--kill", "all"});
    }

    // Returns the fingerprint of a new ed25519 signing key that does not expire. The home must
    // hold no other key, since the first fingerprint listed is the one returned.
    std::string make_key(const fs::path& home, const std::string& uid) {
        gpg(home, {"--passphrase", "", "--quick-generate-key", uid, "ed25519", "sign", "never"});
        const auto listing = gpg(home, {"--with-colons", "--list-secret-keys"});
        // A fingerprint line is "fpr", nine colons, then 40 hex digits. From the newline found, 1
        // + 3 + 9 = 13 characters lead to the first digit. The newline in the search text ties the
        // match to the start of a line.
        const auto at = listing.find("\nfpr:");
        return listing.substr(at + 13, 40);
    }
    std::string gpg(const fs::path& home, std::vector<std::string> args) {
        // The home is set for the child process alone, so the keyring of whoever runs the tests is
        // left out. Batch mode with loopback pinentry keeps gpg from opening a prompt that would
        // hang the test.
        args.insert(args.begin(), {"env", "GNUPGHOME=" + home.string(), "gpg", "--batch", "--pinentry-mode", "loopback"});
        const auto r = process::run(args, {.timeout = std::chrono::seconds(60)});
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a function that returns a string.
        EXPECT_TRUE(r.succeeded()) << r.err;
        return r.out;
    }
    /// A commit writing `content` to version.txt, signed with `key` from `home` when given.
    void commit(const fs::path& repo, const std::string& content, const fs::path& home, const std::string& key) {
        write_file(repo / "version.txt", content);
        std::vector<std::string> args{"env", "GNUPGHOME=" + home.string(), "git", "-C", repo.string(),
                                      "-c", "user.name=Zorvel", "-c", "user.email=release@zorvel.test"};
        ASSERT_TRUE(process::run({"git", "-C", repo.string(), "add", "version.txt"}).succeeded());
        // Git takes its "-c" settings before the subcommand, so the signing key is added ahead of
        // "commit". An empty `key` leaves out "-S" and gives an unsigned commit. `content` doubles
        // as the commit message.
        if (!key.empty()) args.insert(args.end(), {"-c", "user.signingkey=" + key, "commit", "-q", "-S", "-m", content});
        else args.insert(args.end(), {"commit", "-q", "-m", content});
        const auto r = process::run(args, {.timeout = std::chrono::seconds(60)});
        ASSERT_TRUE(r.succeeded()) << r.err;
    }
    // Describes the appliance to the updater: the clone as program folder, the keyring holding
    // just the trusted public key, and the accepted fingerprints chosen by the test. The other
    // fields keep their defaults.
    admin::HostEnvironment host(std::vector<std::string> keys) const {
        admin::HostEnvironment h;
        h.os = "linux";
        h.program_dir = appliance_;
        h.update_keyring = keyring_;
        h.update_signing_keys = std::move(keys);
        return h;
    }
    std::string head() const {
        return process::run({"git", "-C", appliance_.string(), "rev-parse", "HEAD"}).out;
    }

    // Declared first because the paths below are built from it in their initialisers; members are
    // initialised in order of declaration.
    TempDir dir_{"zorvel-signed"};
    fs::path signer_home_ = dir_ / "signer-gnupg", stranger_home_ = dir_ / "stranger-gnupg", keyring_ = dir_ / "keyring";
    fs::path origin_ = dir_ / "origin", appliance_ = dir_ / "appliance";
    std::string trusted_, stranger_;
};

}  // namespace

TEST_F(SignedRepos, ACommitSignedByAListedKeyIsTaken) {
    commit(origin_, "v2", signer_home_, trusted_);
    // A refusal is thrown, so returning normally is already half of the check. The file content
    // then shows that the new commit reached the working tree.
    admin::pull_signed_update(host({trusted_}));
    EXPECT_EQ(read_file(appliance_ / "version.txt"), "v2");
}

TEST_F(SignedRepos, UnsignedOrForeignCommitsAreRolledBack) {
    struct Case {
        const char* name;
        bool sign_with_stranger;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"unsigned", false, {}},
        {"signed by an unknown key", true, {}},
        {"signed by a key outside the list", true, {}},
    };
    int n = 2;
    for (const auto& c : cases) {
        // The refused commits pile up on origin: v2, then v3 on top of it, then v4. The appliance
        // must stay at "v1" throughout, so a refusal has to restore both HEAD and the files, not
        // just throw.
        const auto running = head();
        commit(origin_, "v" + std::to_string(n++), c.sign_with_stranger ? stranger_home_ : signer_home_,
               c.sign_with_stranger ? stranger_ : "");
        EXPECT_THROW(admin::pull_signed_update(host({trusted_})), admin::UpdateRefused) << c.name;
        EXPECT_EQ(head(), running) << c.name;
        EXPECT_EQ(read_file(appliance_ / "version.txt"), "v1") << c.name;
    }
}

TEST_F(SignedRepos, WithoutAConfiguredKeyNothingIsPulled) {
    // The pending commit is properly signed by the trusted key, so the refusals below can come
    // only from the configuration: first no accepted key, then a key but no keyring path.
    commit(origin_, "v2", signer_home_, trusted_);
    const auto running = head();
    EXPECT_THROW(admin::pull_signed_update(host({})), admin::UpdateRefused);
    auto no_keyring = host({trusted_});
    no_keyring.update_keyring.clear();
    EXPECT_THROW(admin::pull_signed_update(no_keyring), admin::UpdateRefused);
    EXPECT_EQ(head(), running);
    EXPECT_EQ(read_file(appliance_ / "version.txt"), "v1");
}

TEST(UpdateTrust, MalformedConfigurationIsReportedOnlyByTheSettingsReader) {
    TempDir dir("zorvel-trust");
    // Both lines are invalid TOML: a doubled equals sign and a table header that is not closed.
    write_file(dir / "config.toml", "port = = 12\n[unclosed\n");
    config::LoadContext load;
    load.root_dir = dir.path();
    load.packaged = false;
    load.os = "linux";
    load.home = dir / "home";
    // No environment variable is visible and the system file is placed in the temporary folder, so
    // the broken file is the one configuration this test supplies.
    load.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    load.is_writable = [](const fs::path&) { return true; };
    load.system_config_file = dir / "etc/config.toml";

    ::testing::internal::CaptureStdout();
    // Both readers meet the same broken file while stdout is captured. One newline in total means
    // one message: a second report from the trust reader would make it two. The trust reader must
    // also leave the key list empty.
    config::load_settings(load);
    admin::HostEnvironment host;
    admin::read_update_trust(load, host);
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(host.update_signing_keys.empty());
}
