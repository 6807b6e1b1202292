// The start-up pass over what cut-off radio, announcement and course imports leave: what it removes,
// and what it must never touch (files rows name, names no import gives, subfolders, links).
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "library_service.hpp"
#include "media/reconcile.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
namespace fs = std::filesystem;

namespace {

// Three ids of 32 lower-case hex digits, the form the pass must recognise inside a name. The first
// test gives A to files that rows name and B to what nothing names. C serves a moved file, a link
// and a folder someone wrote into.
const std::string A = "0123456789abcdef0123456789abcdef";
const std::string B = "fedcba9876543210fedcba9876543210";
const std::string C = "00000000000000000000000000000000";

// The service must be declared before the data path, since members are built in that order and the
// path is taken from the service's root.
struct Leftovers {
    test::TestService service;
    fs::path data = service.root() / "data";

    // Opens its own session and commits before returning, because the pass under test gets the
    // engine and not this session: a row left uncommitted here would not protect its file.
    void row(const std::string& sql, std::vector<db::Value> values) {
        db::Session session(service.app().engine());
        session.execute(sql, std::move(values));
        session.commit();
    }
    // One row can protect two files, the track and its cover. Without a cover, a default-made
    // value is bound in place of a path.
    void track_row(const fs::path& file, std::optional<fs::path> cover = {}) {
        row("INSERT INTO radio_tracks (file_path, title, cover_path, cover_source, source, imported_at) "
            "VALUES (?, 'Titre', ?, 'none', 'upload', ?)",
            {file.string(), cover ? db::Value(cover->string()) : db::Value(), db::utc_now_text()});
    }
    void announcement_row(const fs::path& file) {
        row("INSERT INTO radio_announcements (file_path, description, enabled, imported_at) VALUES (?, 'Rappel', 1, ?)",
            {file.string(), db::utc_now_text()});
    }
    void course_track_row(const fs::path& file) {
        row("INSERT INTO audio_courses (title, imported_at) VALUES ('Cours', ?)", {db::utc_now_text()});
        row("INSERT INTO audio_tracks (audio_course_id, title, file_path, position) VALUES (last_insert_rowid(), 'P', ?, 0)",
            {file.string()});
    }
    // Runs the whole pass but hands back only the part about audio imports; whatever it says of
    // videos and backgrounds is dropped here.
    media::LeftoverReport reconcile() {
        return media::reconcile_orphaned_media(service.app().settings(), service.app().engine()).audio_imports;
    }
};

// The order in which a folder is listed is not fixed, so reports are compared as sets.
std::set<fs::path> as_set(const std::vector<fs::path>& paths) { return {paths.begin(), paths.end()}; }

}  // namespace

TEST(ImportLeftovers, StartUpRemovesWhatCutOffImportsLeftAndNothingElse) {
    Leftovers lib;
    const auto& d = lib.data;
    // What the library holds for real.
    const auto kept_track = d / "radio" / ("track_" + A + ".mp3");
    const auto kept_cover = d / "radio_covers" / ("cover_" + A + ".jpg");
    const auto kept_announcement = d / "radio_announcements" / ("announcement_" + A + ".m4a");
    const auto kept_course = d / "audio" / ("course_" + A);
    // The course is written through a track inside it: the folder itself has no row of its own
    // path, and is kept because a row names a file within.
    for (const auto& f : {kept_track, kept_cover, kept_announcement, kept_course / ("track_" + B + ".mp3")})
        test::write_file(f, "kept");
    lib.track_row(kept_track, kept_cover);
    lib.announcement_row(kept_announcement);
    lib.course_track_row(kept_course / ("track_" + B + ".mp3"));
    // A row whose path names another folder (the library was moved) still keeps its file.
    const auto moved_track = d / "radio" / ("track_" + C + ".flac");
    test::write_file(moved_track, "kept");
    // The row and the file on disk share nothing but the name after the folder, "track_" with 32
    // zeros and ".flac", so comparing full paths would lose this file.
    lib.track_row("/elsewhere/radio/track_" + C + ".flac");

    // Files and folders of people or other programs, whatever their place.
    const std::vector<fs::path> foreign = {
        d / "radio" / "my_song.mp3",
        d / "radio" / ("track_" + A.substr(0, 31) + ".mp3"),  // one digit short
        d / "radio" / ("track_" + std::string(32, 'A') + ".mp3"),  // upper case
        d / "radio" / "sub" / "temp_inside.m4a",
        d / "radio_covers" / ("cover_" + B + ".png"),
        d / "audio" / "Mes cours" / "track.mp3",
        d / "audio" / ("course_" + C) / "notes.txt",  // a course folder someone wrote into
        d / "tmp" / "radio_zip_notes" / "a.mp3",
    };
    // Each name misses the pattern by one detail. The cover with id B is foreign as a .png, while
    // its .jpg twin below counts as an orphan. "temp_inside.m4a" begins like an unfinished file
    // but lies in a subfolder, and "radio_zip_notes" has a word where the id should be.
    for (const auto& f : foreign) test::write_file(f, "foreign");
    fs::create_directories(d / "radio");
    // By name alone this link would be an orphan track and the next one an unfinished file. Both
    // point to a real song, so a pass that followed links could destroy it.
    fs::create_symlink(d / "radio" / "my_song.mp3", d / "radio" / ("track_" + C + ".ogg"));
    fs::create_symlink(d / "radio" / "my_song.mp3", d / "radio" / "temp_link.mp3");

    // What cut-off imports leave.
    const std::vector<fs::path> unfinished = {
        d / "radio" / ("temp_track_" + B + ".m4a"),
        d / "radio_announcements" / ("temp_announcement_" + B + "_retry.m4a"),
        d / "audio" / ("temp_course_" + B),
    };
    // Four of these are folders and the last is a single picture, each under the temporary folder
    // and named by a prefix and an id.
    const std::vector<fs::path> work = {
        d / "tmp" / ("radio_zip_" + A),
        d / "tmp" / ("audio_zip_" + A),
        d / "tmp" / ("radio_upload_" + A),
        d / "tmp" / ("audio_upload_" + B),
        d / "tmp" / ("cover_extract_" + A + ".jpg"),
    };
    // A track name without an extension still counts as one an import gives. The course is
    // reported as one folder, not as the track inside.
    const std::vector<fs::path> orphans = {
        d / "radio" / ("track_" + B + ".mp3"),
        d / "radio" / ("track_" + B),
        d / "radio_covers" / ("cover_" + B + ".jpg"),
        d / "radio_announcements" / ("announcement_" + B + ".m4a"),
        d / "audio" / ("course_" + B),
    };
    test::write_file(unfinished[0], "partial");
    test::write_file(unfinished[1], "partial");
    // A complete track inside an unfinished course folder does not save it: the folder's own name
    // decides.
    test::write_file(unfinished[2] / ("track_" + A + ".mp3"), "placed");
    // The extension tells the single picture from the folders. Those get a nested file, so their
    // removal has to go through the whole tree.
    for (const auto& w : work) {
        if (w.extension() == ".jpg") test::write_file(w, "picture");
        else test::write_file(w / "album" / "01.mp3", "extracted");
    }
    for (const auto& o : orphans) {
        if (o.filename().string().starts_with("course_")) test::write_file(o / ("track_" + C + ".mp3"), "orphan");
        else test::write_file(o, "orphan");
    }

    const auto report = lib.reconcile();
    // Equality of whole sets also proves the negative: a foreign file or a link turning up in one
    // of the three lists fails here.
    EXPECT_EQ(as_set(report.unfinished), as_set(unfinished));
    EXPECT_EQ(as_set(report.work), as_set(work));
    // Files no row names are reported and kept: a database replaced by an older backup no longer
    // names what was imported since, and a deletion could not be undone.
    EXPECT_EQ(as_set(report.kept), as_set(orphans));
    // The status is read without following links, so even a link with a missing target would still
    // count as present.
    for (const auto& list : {unfinished, work})
        for (const auto& gone : list) EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    // The orphans are still on disk when the pass runs again at the end, and its report must be
    // empty all the same.
    for (const auto& o : orphans) EXPECT_TRUE(fs::exists(o)) << o;
    for (const auto& f : {kept_track, kept_cover, kept_announcement, kept_course / ("track_" + B + ".mp3"), moved_track})
        EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : foreign) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(d / "radio" / "my_song.mp3"));
    EXPECT_TRUE(fs::is_symlink(d / "radio" / "temp_link.mp3")) << "a link is not ours to judge";
    EXPECT_TRUE(fs::is_symlink(d / "radio" / ("track_" + C + ".ogg")));

    // A second start finds nothing more.
    EXPECT_TRUE(lib.reconcile().empty());
}

// No row is ever inserted, so nothing in the database vouches for the track or the course. They
// must still be reported as kept and stay on disk.
TEST(ImportLeftovers, AnEmptyTableKeepsTheFilesOfItsFolderAndOnlyReportsThem) {
    Leftovers lib;
    const auto track = lib.data / "radio" / ("track_" + A + ".mp3");
    const auto course = lib.data / "audio" / ("course_" + A);
    const auto temp = lib.data / "radio" / ("temp_track_" + B + ".m4a");
    test::write_file(track, "music");
    test::write_file(course / ("track_" + B + ".mp3"), "music");
    test::write_file(temp, "partial");
    const auto report = lib.reconcile();
    // The outer parentheses are needed: without them the macro would split its arguments at the
    // comma between the braces. The next check holds a single path and does without.
    EXPECT_EQ(as_set(report.kept), (std::set<fs::path>{track, course}));
    EXPECT_EQ(as_set(report.unfinished), std::set<fs::path>{temp}) << "an unfinished file is never kept";
    EXPECT_TRUE(fs::exists(track));
    EXPECT_TRUE(fs::exists(course));
}
