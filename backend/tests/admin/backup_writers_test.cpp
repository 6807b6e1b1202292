// A backup unpacked and packed again by another tool (a person tidying it, a script, another
// operating system) still restores through the real service.
#include "admin/admin_fixture.hpp"
#include "core/db/session.hpp"
#include "fixtures/archive_writers.hpp"
#include "platform/archive/zip_archive.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace zorvel;
using namespace zorvel::test;
namespace fs = std::filesystem;

namespace {

// Exports a backup from one running service, unpacks it to plain files, has another archive writer
// pack those files again, and restores the result into a second service. A marker row in the
// activity log is the evidence: it is inserted before the export and looked up in the second
// service after its restart. The parameter is an index into archive_writers(), so every writer
// gets its own test instance.
constexpr const char* MARK = "sauvegarde repaquetée";

class BackupWriters : public ::testing::TestWithParam<std::size_t> {
protected:
    const ArchiveWriter& writer() const { return archive_writers()[GetParam()]; }
};

}  // namespace

TEST_P(BackupWriters, BackupRepackedByTheWriterRestores) {
    // The entries of a real export, written out as files.
    auto source = admin_service();
    {
        db::Session session(source.app().engine());
        session.execute("INSERT INTO activity_log (timestamp, event_type, detail) VALUES (?, 'settings', ?)",
                        {std::string("2026-12-15 09:00:00.000000"), std::string(MARK)});
        session.commit();
    }
    const auto exported = source.client().get("/api/settings/backup/export");
    ASSERT_EQ(exported.status, 200);
    const auto work = source.root().parent_path() / "repack";
    fs::create_directories(work / "in");
    write_file(work / "export.zip", exported.body);
    std::vector<std::string> names;
    {
        const auto zip = archive::ZipArchive::open_file(work / "export.zip");
        for (const auto& e : zip.entries()) {
            names.push_back(e.name);
            zip.extract_to(e, work / "in" / e.name);
        }
    }
    const auto skipped = writer().write(work / "in", names, work / "repacked.zip");
    // A non-empty answer from the writer becomes the skip reason, and nothing is restored.
    if (!skipped.empty()) GTEST_SKIP() << skipped;

    // Fulfilling the promise stands in for ending the process. The hook shares ownership, so the
    // promise lives as long as the hook does. A promise takes one value: a second exit would
    // throw.
    auto exited = std::make_shared<std::promise<int>>();
    auto target = admin_service({.adjust_host = [exited](admin::HostEnvironment& host) {
        host.exit_process = [exited](int status) { exited->set_value(status); };
    }});
    auto client = target.client();
    const auto r = post_file(client, "/api/settings/backup/restore", read_file(work / "repacked.zip"), "backup.zip");
    ASSERT_EQ(r.status, 200) << r.body;
    auto done = exited->get_future();
    // The bounded wait comes before get(), which would block forever if the restore never asked to
    // exit.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);

    target.restart();
    db::Session session(target.app().engine());
    EXPECT_TRUE(session.query_one("SELECT id FROM activity_log WHERE detail = ?", {std::string(MARK)}).has_value());
}

INSTANTIATE_TEST_SUITE_P(Writers, BackupWriters, ::testing::Range<std::size_t>(0, archive_writers().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : archive_writers()[info.param].name) {
                                 // GoogleTest allows only letters, digits and underscores here, so
                                 // "a-b c" would become "a_b_c". The cast matters because isalnum
                                 // is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });
