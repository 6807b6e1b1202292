/*
 * Checks, on real files in a temporary directory, that a requested path resolves only to something
 * below its base, and how a mount turns that path into an index page, a typed file or a 404. The
 * second test adds a file between two requests, so its steps depend on their order.
 */
#include "platform/http/static_files.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;
namespace fs = std::filesystem;

TEST(StaticFiles, NeverLeavesTheDirectory) {
    zorvel::test::TempDir dir;
    zorvel::test::write_file(dir / "site/index.html", "home");
    zorvel::test::write_file(dir / "site/a/b.txt", "b");
    zorvel::test::write_file(dir / "secret.txt", "secret");
    // The link lies inside the site but points outside it, so looking for ".." in the text is not
    // enough to refuse it.
    fs::create_symlink(dir / "secret.txt", dir / "site/link.txt");
    const auto site = dir / "site";

    EXPECT_EQ(resolve_below(site, "/a/b.txt"), fs::canonical(site / "a/b.txt"));
    EXPECT_EQ(resolve_below(site, "a//./b.txt"), fs::canonical(site / "a/b.txt"));
    // "/a/.." never leaves the site, but it names the directory itself and is refused as well.
    for (const char* bad : {"/../secret.txt", "/a/../../secret.txt", "/link.txt", "/a\\..\\..\\secret.txt",
                            "/missing.txt", "/..", "/a/.."}) {
        EXPECT_FALSE(resolve_below(site, bad)) << bad;
    }
}

TEST(StaticFiles, SiteServesIndexAndItsNotFoundPage) {
    zorvel::test::TempDir dir;
    zorvel::test::write_file(dir / "site/index.html", "home");
    zorvel::test::write_file(dir / "site/remote/index.html", "remote");
    zorvel::test::write_file(dir / "site/app.js", "js");
    const StaticMount site{"/", dir / "site", true};

    auto home = serve_static(site, "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(home.file->path.filename(), "index.html");
    EXPECT_EQ(serve_static(site, "/remote").file->path, fs::canonical(dir / "site/remote/index.html"));
    EXPECT_EQ(serve_static(site, "/app.js").header("Content-Type"), "text/javascript; charset=utf-8");
    // Pages are kept to the service and never framed; other files carry no page policy.
    const auto policy = home.header("Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_FALSE(serve_static(site, "/app.js").header("Content-Security-Policy"));
    // Without a 404.html the answer is JSON.
    auto missing = serve_static(site, "/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"detail":"Not Found"})");
    // The same mount finds the page written after its first answer, so the lookup is made for each
    // request.
    zorvel::test::write_file(dir / "site/404.html", "not here");
    missing = serve_static(site, "/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.file->path.filename(), "404.html");
    // Plain areas serve files only.
    const StaticMount thumbs{"/api/thumbnails", dir / "site", false};
    // "/remote" is a directory with an index page, served through the site above but not through
    // this mount, whose last member is false.
    EXPECT_EQ(serve_static(thumbs, "/remote").status, 404);
}
