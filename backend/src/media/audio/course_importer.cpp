/*
 * Turns audio files into a course row, track rows and a folder of files. The archive and
 * watched-folder entry points only gather the sources, then call import_audio_course_from_files,
 * which sorts them, reads names and durations, places the files in a temporary folder, inserts the
 * rows, renames the folder and commits, in that order. The sources are not removed before the
 * commit, so an error is undone by a rollback and the removal of the new folder.
 */
#include "media/audio/course_importer.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/store/audio_course_store.hpp"
#include "platform/logging/logging.hpp"
#include "media/audio/audio_duration.hpp"
#include "media/audio/audio_messages.hpp"
#include "media/archive_workspace.hpp"
#include "media/audio/track_names.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/media_error.hpp"
#include "media/random_id.hpp"
#include "media/upload_spool.hpp"
#include "media/work_folders.hpp"
#include "platform/archive/entry_path.hpp"
#include "platform/archive/zip_archive.hpp"

#include <algorithm>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = audio_messages;

namespace {

auto log() { return logging::get("zorvel.importer"); }

bool is_mp3(const fs::path& file) { return lower_extension(file.filename().string()) == ".mp3"; }
bool is_hidden(const fs::path& file) { return file.filename().string().starts_with("."); }

// An empty text counts as not given, so a form field left blank still gets the guess. When there
// is no guess either, the result is none.
std::optional<std::string> given_or_guessed(const std::optional<std::string>& given, std::optional<std::string> guess) {
    return given && !given->empty() ? given : guess;
}

// A source with what its row needs, gathered before the transaction. The number and duration stay
// empty when the name or the probe yields none.
struct PreparedTrack {
    TrackSource source;
    std::optional<int> number;
    std::string title;
    std::optional<double> duration;
};

// Removes the course folder under either of its names: the sources were never touched, so after a
// failure a watched folder keeps its music and the library holds nothing of the course.
void discard_course_folder(const fs::path& building, const fs::path& course_dir) {
    // Which of the two exists depends on whether the rename has happened. Removing a path that
    // does not exist is not an error, so both are tried without a test.
    std::error_code ignored;
    fs::remove_all(building, ignored);
    fs::remove_all(course_dir, ignored);
}

}  // namespace

std::vector<TrackSource> sorted_tracks(std::vector<TrackSource> tracks) {
    // Numbers compare as integers and a numbered track precedes one without: 10, none and 2 come
    // out as 2, 10, none. Equal numbers, such as the first tracks of two discs, fall through to
    // the name. The number is parsed again for each comparison, which is acceptable for lists of
    // this size.
    std::stable_sort(tracks.begin(), tracks.end(), [](const TrackSource& a, const TrackSource& b) {
        const auto na = parse_track_number_and_title(a.name).first;
        const auto nb = parse_track_number_and_title(b.name).first;
        if (na.has_value() != nb.has_value()) return na.has_value();
        if (na && *na != *nb) return *na < *nb;
        return a.name < b.name;
    });
    return tracks;
}

std::int64_t import_audio_course_from_files(const ImportContext& ctx, std::vector<TrackSource> tracks,
                                            const CourseFields& fields, std::string_view job_id) {
    if (tracks.empty()) throw MediaError(std::string(msg::NO_FILES));
    ctx.report(job_id, "probing");
    // Durations are read before the write transaction begins: a probe per track must not hold
    // the database's write lock while other writers wait.
    std::vector<PreparedTrack> prepared;
    for (auto& source : sorted_tracks(std::move(tracks))) {
        auto [number, title] = parse_track_number_and_title(source.name);
        // The size is the count of tracks already prepared, so an untitled third track becomes
        // "Piste 3".
        if (title.empty()) title = msg::default_track_title(prepared.size() + 1);
        const auto duration = extract_audio_duration(source.file, ctx.tools);
        // The source is moved from here, so its name and file have to be read above.
        prepared.push_back({std::move(source), number, std::move(title), duration});
    }

    ctx.report(job_id, "saving");
    // The folder is built under the reserved prefix and renamed just before the commit: a hard stop
    // while the tracks are placed leaves a "temp_" folder, one between the rename and the commit a
    // folder no row names; the next start removes either. The sources go only after the commit.
    const auto folder_name = "course_" + random_hex_id();
    const fs::path course_dir = fs::path(ctx.settings.audio_dir) / folder_name;
    const fs::path building = fs::path(ctx.settings.audio_dir) / temp_name(folder_name);
    db::Session session(ctx.engine);
    std::int64_t course_id = 0;
    try {
        fs::create_directories(building);
        std::vector<std::string> names;
        for (const auto& track : prepared) {
            // Random names keep sources with equal file names apart in the one folder. Each name
            // is appended in the order of prepared, and the insert loop below relies on names[i]
            // belonging to prepared[i].
            names.push_back("track_" + random_hex_id() + safe_extension(track.source.file.filename().string()));
            link_or_copy(track.source.file, building / names.back());
        }
        course_id = store::insert_audio_course(
            session, {.program = given_or_guessed(fields.program, guess_program(fields.title)),
                      .release = given_or_guessed(fields.release, guess_release(fields.title)),
                      .title = fields.title});
        // The position is the index after sorting and starts at zero. It is separate from the
        // number read from the name, which may be missing, repeated or start elsewhere: tracks
        // numbered 3 and 5 get positions 0 and 1.
        for (std::size_t position = 0; position < prepared.size(); ++position) {
            const auto& track = prepared[position];
            // The row names the final folder although the file still lies in the temporary one;
            // the rename below makes the path true before the commit.
            const fs::path target = course_dir / names[position];
            store::insert_audio_track(session, course_id,
                                      {.number = track.number,
                                       .title = track.title,
                                       .file_path = target.string(),
                                       .duration_seconds = track.duration,
                                       .position = static_cast<std::int64_t>(position)});
        }
        // Both folders have the same parent, so the finished course appears under its final name
        // in one step. If the rename throws, the rows are still uncommitted and are rolled back.
        fs::rename(building, course_dir);
        session.commit();
    } catch (const std::exception& e) {
        session.rollback();
        discard_course_folder(building, course_dir);
        log()->error("Erreur lors de l'import du cours audio {}: {}", fields.title, e.what());
        throw;
    }
    // The result is ignored on purpose: the course is already committed, and a source that stays
    // behind does not undo it.
    for (const auto& track : prepared) remove_if_present(track.source.file);
    log()->info("Cours audio importé : {} ({} piste(s), ID {})", fields.title, prepared.size(), course_id);
    db::log_activity(session, "audio_course_imported", fmt::format("{} ({} piste(s))", fields.title, prepared.size()));
    return course_id;
}

std::int64_t import_audio_course_from_zip(const ImportContext& ctx, const fs::path& zip_path, const CourseFields& fields,
                                          std::string_view job_id) {
    ctx.report(job_id, "extracting");
    // The workspace has to outlive the import, because the tracks point into its folder. Its
    // destructor runs on every way out of this function, an exception included.
    const ArchiveWorkspace workspace(zip_path, ctx.settings.temp_dir(), work_folders::COURSE_ARCHIVE);
    std::vector<TrackSource> tracks;
    // Only what the course will use is written: the MP3s, not their "._" companions.
    for (auto& [file, name] : workspace.extract([](const archive::Entry& e) {
             return is_mp3(e.safe_path) && !is_hidden(e.safe_path) && !archive::is_metadata_companion(e.safe_path);
         }))
        tracks.push_back({std::move(file), std::move(name)});
    if (tracks.empty()) throw MediaError(std::string(msg::NO_MP3_IN_ARCHIVE));
    std::sort(tracks.begin(), tracks.end(), [](const TrackSource& a, const TrackSource& b) { return a.name < b.name; });
    return import_audio_course_from_files(ctx, std::move(tracks), fields, job_id);
}

std::int64_t import_audio_course_from_watched_folder(const ImportContext& ctx, const fs::path& course_dir,
                                                     std::string_view job_id) {
    const auto name = course_dir.filename().string();
    std::vector<TrackSource> tracks;
    std::error_code ec;
    for (fs::directory_iterator it(course_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // The type check has an error code of its own, so an entry whose type cannot be read is
        // skipped without ending the loop, which stops on ec.
        if (it->is_regular_file(type_ec) && is_mp3(it->path()) && !is_hidden(it->path())) {
            tracks.push_back({it->path(), it->path().filename().string()});
        }
    }
    if (tracks.empty()) throw MediaError(msg::no_mp3_in_folder(name));
    // A directory iterator returns entries in no specified order, so path order gives the import
    // the same input on each run.
    std::sort(tracks.begin(), tracks.end(), [](const TrackSource& a, const TrackSource& b) { return a.file < b.file; });
    const auto id = import_audio_course_from_files(ctx, std::move(tracks), {course_title_from_folder(name)}, job_id);
    // Reached only when the import did not throw, so a failed import keeps the dropped folder. On
    // success the whole folder goes, along with anything in it that was not an MP3.
    std::error_code ignored;
    fs::remove_all(course_dir, ignored);
    return id;
}

}  // namespace zorvel::media
