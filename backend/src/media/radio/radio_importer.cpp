/*
 * Brings audio files into the library in two phases: slow work on each file first, then one short
 * database transaction for the whole batch. The first phase probes, converts or links each source
 * to a temporary name, and a file that fails there is logged and dropped without stopping the
 * others. The second inserts rows that already hold the final names, renames the files and
 * commits; an exception in it rolls back the rows and removes the files made. Archives and watched
 * files are turned into source lists for the same track import, and announcements follow the same
 * pattern with loudness normalisation in place of conversion.
 */
#include "media/radio/radio_importer.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/enums.hpp"
#include "core/store/announcement_store.hpp"
#include "core/store/radio_track_store.hpp"
#include "media/archive_workspace.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/media_error.hpp"
#include "media/radio/radio_audio.hpp"
#include "media/radio/radio_cover.hpp"
#include "media/radio/radio_messages.hpp"
#include "media/radio/radio_metadata.hpp"
#include "media/random_id.hpp"
#include "media/work_folders.hpp"
#include "platform/archive/entry_path.hpp"
#include "platform/archive/zip_archive.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = radio_messages;

namespace {

auto log() { return logging::get("zorvel.radio"); }

// Looks at the last path component only: "album/.song.mp3" is hidden, ".album/song.mp3" is not.
bool is_hidden(const std::string& name) { return fs::path(name).filename().string().starts_with("."); }

// Judges by the user's name, not by the path on disk, which may be named anything. The order of
// the sources is kept, and with it the order of the rows.
std::vector<RadioSource> usable(const std::vector<RadioSource>& sources) {
    std::vector<RadioSource> kept;
    for (const auto& s : sources) {
        if (is_radio_audio_file(s.name) && !is_hidden(s.name)) kept.push_back(s);
    }
    return kept;
}

// Cuts the folders off an archive entry's name for messages: "disc1/song.mp3" is shown as
// "song.mp3".
std::string display_name(const RadioSource& s) { return fs::path(s.name).filename().string(); }

// A track whose file is in the library under its "temp_" name and whose row is not written yet.
struct PlacedTrack {
    // Kept for its path: the source file is deleted once the rows are committed.
    RadioSource source{};
    fs::path temp{};    // where the file is until the rows are written
    fs::path target{};  // its name in the library, which the row holds
    // Already under its final name in the covers folder, unlike the track file, so undoing a batch
    // has to remove it too.
    std::optional<fs::path> cover{};
    RadioMetadata meta{};
};

// Takes the placed files out of the library again; the sources were never touched.
void undo(const std::vector<PlacedTrack>& placed) {
    // Both names are tried because a batch can fail halfway through the renames, with some files
    // already at `target` and the rest still at `temp`.
    for (const auto& t : placed) {
        remove_if_present(t.temp);
        remove_if_present(t.target);
        if (t.cover) remove_if_present(*t.cover);
    }
}

// Gives every placed file its library name. Called inside the rows' transaction, just before the
// commit: a hard stop before it leaves only "temp_" files, and one between the renames and the
// commit files with no row, both of which the next start removes.
void rename_into_place(const std::vector<fs::path>& temps, const std::vector<fs::path>& targets) {
    // The two lists are paired by index and must have the same length. A rename that fails throws
    // and leaves the earlier ones done, which `undo` copes with.
    for (std::size_t i = 0; i < temps.size(); ++i) fs::rename(temps[i], targets[i]);
}

// Does all the file work for one track and touches no row. One random id names both files, so
// "track_<id>" and "cover_<id>.jpg" belong together on disk.
PlacedTrack ingest_track(const ImportContext& ctx, const RadioSource& source) {
    const auto hex = random_hex_id();
    // The user's name goes along with the file because the path on disk may say nothing about the
    // title.
    PlacedTrack t{.source = source, .meta = extract_radio_metadata(source.file, ctx.tools, source.name)};
    // Probed before anything moves: a file without audio never becomes a silent track.
    if (!t.meta.has_audio) throw MediaError(msg::no_audio_stream(display_name(source)));
    // An empty result is no error here: the track goes on without a cover.
    t.cover = extract_embedded_cover(source.file, ctx.settings.radio_covers_dir, hex, ctx.settings.temp_dir(), ctx.tools);
    try {
        const fs::path dir = ctx.settings.radio_dir;
        fs::create_directories(dir);
        // Decided from the extension of the user's name, not from the probed content.
        const bool convert = needs_transcode(source.name);
        // A converted file is always ".m4a", whatever it was before; the others keep their own
        // extension, so the name matches the bytes.
        const auto name = "track_" + hex + (convert ? std::string(".m4a") : lower_extension(source.name));
        // Both names lie in the same folder, so the later rename stays within one file system and
        // moves no data.
        t.temp = dir / temp_name(name);
        t.target = dir / name;
        if (convert) {
            transcode_to_web(source.file, t.temp, ctx.tools);
        } else {
            // The source stays where it is in both branches; it is removed only after the commit,
            // by the batch import.
            link_or_copy(source.file, t.temp);
        }
    } catch (...) {
        // This track never gets into the batch's list when it fails here, so the batch's `undo`
        // would not know of its cover.
        if (t.cover) remove_if_present(*t.cover);
        throw;
    }
    return t;
}

// The rows as committed; one deleted since by someone else is left out.
template <typename Row>
std::vector<Row> read_back(db::Session& session, std::optional<Row> (*find)(db::Session&, std::int64_t),
                           const std::vector<std::int64_t>& ids) {
    // Rows come back in the order of `ids`. The result can be shorter than `ids`, so callers must
    // not pair the two by index.
    std::vector<Row> rows;
    for (const auto id : ids) {
        if (auto row = find(session, id)) rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace

std::vector<store::RadioTrack> import_radio_tracks_from_files(const ImportContext& ctx, const std::vector<RadioSource>& sources,
                                                    std::string_view source_kind, std::string_view job_id) {
    const auto kept = usable(sources);
    // Thrown when the names alone rule out every source, before any progress is reported or any
    // file is opened.
    if (kept.empty()) throw MediaError(std::string(msg::NO_TRACK_FILES));
    ctx.report(job_id, "saving");
    std::vector<PlacedTrack> placed;
    for (const auto& source : kept) {
        std::error_code ec;
        // A source that has disappeared is skipped without a log line. If all of them have,
        // `placed` stays empty and the import fails below.
        if (!fs::exists(source.file, ec)) continue;
        try {
            placed.push_back(ingest_track(ctx, source));
        } catch (const std::exception& e) {
            // The failure stays with this one file. For example, of three sources with one
            // unreadable, two rows are written and the third source stays where it was.
            log()->error("Import radio : échec pour {} : {}", display_name(source), e.what());
        }
    }
    if (placed.empty()) throw MediaError(std::string(msg::ALL_TRACKS_FAILED));

    // One short write transaction once every file is in place: probes and conversions never hold the
    // database's write lock while the live screens wait on it.
    db::Session session(ctx.engine);
    std::vector<std::int64_t> ids;
    try {
        std::vector<store::NewRadioTrack> rows;
        for (const auto& t : placed) {
            const auto& m = t.meta;
            // The row gets the final path although the file still bears its temporary name; the
            // rename before the commit makes the path true.
            rows.push_back({.file_path = t.target.string(),
                            .title = m.title,
                            .artist = m.artist,
                            .album = m.album,
                            .album_artist = m.album_artist,
                            .track_number = m.track_number,
                            .disc_number = m.disc_number,
                            .year = m.year,
                            .genre = m.genre,
                            .duration_seconds = m.duration_seconds,
                            .cover_path = t.cover ? std::optional(t.cover->string()) : std::nullopt,
                            .cover_source = std::string(t.cover ? db::radio_cover_source::id3 : db::radio_cover_source::none),
                            .source = std::string(source_kind)});
        }
        ids = store::insert_radio_tracks(session, rows);
        // Collected before the first rename, so that running out of memory here leaves all files
        // under their temporary names.
        std::vector<fs::path> temps, targets;
        for (const auto& t : placed) {
            temps.push_back(t.temp);
            targets.push_back(t.target);
        }
        rename_into_place(temps, targets);
        session.commit();
    } catch (...) {
        // Rows and files go back together, so no row points to a removed file. The sources are
        // still there, and the caller can try again.
        session.rollback();
        undo(placed);
        throw;
    }
    // The sources go only now: until the rows were there, they were the copy that counted.
    for (const auto& t : placed) remove_if_present(t.source.file);
    log()->info("Import radio : {} morceau(x) importé(s).", placed.size());
    db::log_activity(session, "radio_tracks_imported", fmt::format("{} morceau(x)", placed.size()));
    return read_back(session, &store::find_radio_track, ids);
}

std::vector<store::RadioTrack> import_radio_tracks_from_zip(const ImportContext& ctx, const fs::path& zip_path,
                                                            std::string_view job_id) {
    ctx.report(job_id, "extracting");
    // Must live until this function returns: the extracted files are in its folder, and the import
    // below still reads them.
    const ArchiveWorkspace workspace(zip_path, ctx.settings.temp_dir(), work_folders::RADIO_ARCHIVE);
    std::vector<RadioSource> sources;
    // Only what the library will use is written.
    for (auto& [file, name] : workspace.extract([](const archive::Entry& e) {
             return is_radio_audio_file(e.safe_path) && !is_hidden(e.safe_path.string()) &&
                    !archive::is_metadata_companion(e.safe_path);
         }))
        sources.push_back({std::move(file), std::move(name)});
    if (sources.empty()) throw MediaError(std::string(msg::NO_AUDIO_IN_ARCHIVE));
    // Gives the rows a fixed order. Paths compare as text, component by component, so a file named
    // "10.mp3" comes before "2.mp3".
    std::sort(sources.begin(), sources.end(), [](const RadioSource& a, const RadioSource& b) { return a.file < b.file; });
    return import_radio_tracks_from_files(ctx, sources, db::import_source::upload, job_id);
}

store::RadioTrack import_radio_track_from_watched_file(const ImportContext& ctx, const fs::path& file,
                                                      std::string_view job_id) {
    // A single source either gives a track or makes the import throw, so there is normally one
    // row. `at` throws std::out_of_range if the row was deleted between the commit and the reading
    // back.
    return import_radio_tracks_from_files(ctx, {{file, file.filename().string()}}, db::import_source::watched_folder,
                                          job_id)
        .at(0);
}

namespace {

struct NormalizedAnnouncement {
    fs::path temp;    // the normalised file until its row is written
    // The name the row holds, in the same folder as `temp`.
    fs::path target;
    std::string description;
    std::optional<double> duration;
};

// The file work for one announcement, without any row. It always writes a new file and leaves the
// source alone, so a failure costs the caller nothing.
NormalizedAnnouncement normalize_announcement(const ImportContext& ctx, const RadioSource& source,
                                              std::string description) {
    const auto ext = fs::path(source.name).extension().string();
    // Checked again here because the import of a single announcement does not go through `usable`.
    if (!is_radio_audio_file(source.name)) throw MediaError(msg::unsupported_format(ext));
    const auto hex = random_hex_id();
    // Read from the source before normalising; the duration stored in the row comes from this
    // probe.
    const auto meta = extract_radio_metadata(source.file, ctx.tools);
    if (!meta.has_audio) throw MediaError(msg::no_audio_stream(display_name(source)));
    const fs::path dir = ctx.settings.radio_announcements_dir;
    fs::create_directories(dir);
    // Always ".m4a", because the normalisation writes AAC whatever the source format was.
    const auto name = "announcement_" + hex + ".m4a";
    const auto temp = dir / temp_name(name);
    normalize_announcement_loudness(source.file, temp, ANNOUNCEMENT_TARGET_LUFS, ctx.tools);
    return {temp, dir / name, std::move(description), meta.duration_seconds};
}

// Leaves the commit to the caller, so that the rename can happen between the two.
std::int64_t insert_announcement(db::Session& session, const NormalizedAnnouncement& a) {
    return store::insert_announcement(
        session, {.file_path = a.target.string(), .description = a.description, .duration_seconds = a.duration});
}

// As for tracks, a file may be under either name when the batch fails; announcements have no cover
// to remove.
void undo(const std::vector<NormalizedAnnouncement>& made) {
    for (const auto& a : made) {
        remove_if_present(a.temp);
        remove_if_present(a.target);
    }
}

// Splits the list into the two parallel ones that the shared overload takes, index by index.
void rename_into_place(const std::vector<NormalizedAnnouncement>& made) {
    std::vector<fs::path> temps, targets;
    for (const auto& a : made) {
        temps.push_back(a.temp);
        targets.push_back(a.target);
    }
    rename_into_place(temps, targets);
}

}  // namespace

store::Announcement import_radio_announcement(const ImportContext& ctx, const RadioSource& source,
                                              const std::string& description, db::Session& session) {
    // Outside the try block because no row exists yet: an exception here needs no rollback.
    const auto a = normalize_announcement(ctx, source, description);
    std::int64_t id = 0;
    try {
        id = insert_announcement(session, a);
        rename_into_place({a});
        // Commits or rolls back the caller's session, so changes the caller has pending in it
        // share the same fate.
        session.commit();
    } catch (...) {
        session.rollback();
        undo({a});
        throw;
    }
    db::log_activity(session, "radio_announcement_imported", description);
    // Throws std::out_of_range if the row was deleted just after the commit.
    return read_back(session, &store::find_announcement, {id}).at(0);
}

std::vector<store::Announcement> import_radio_announcements_from_files(const ImportContext& ctx,
                                                                      const std::vector<RadioSource>& sources,
                                                                      std::string_view job_id) {
    const auto kept = usable(sources);
    if (kept.empty()) throw MediaError(std::string(msg::NO_ANNOUNCEMENT_FILES));
    ctx.report(job_id, "saving");
    std::vector<NormalizedAnnouncement> made;
    for (const auto& source : kept) {
        std::error_code ec;
        if (!fs::exists(source.file, ec)) continue;
        try {
            // Nobody typed a description for a batch, so it is derived from the file name.
            made.push_back(normalize_announcement(ctx, source, clean_filename_label(source.name)));
        } catch (const std::exception& e) {
            log()->error("Import de rappel : échec pour {} : {}", display_name(source), e.what());
        }
    }
    if (made.empty()) throw MediaError(std::string(msg::ALL_ANNOUNCEMENTS_FAILED));
    // Opened only now, after the slow normalising, so that no session is held during the ffmpeg
    // runs.
    db::Session session(ctx.engine);
    std::vector<std::int64_t> ids;
    try {
        // Same order as for tracks: rows, renames, commit. One failure takes back the whole batch,
        // including files that were normalised without trouble.
        for (const auto& a : made) ids.push_back(insert_announcement(session, a));
        rename_into_place(made);
        session.commit();
    } catch (...) {
        session.rollback();
        undo(made);
        throw;
    }
    // Unlike the track import, this one does not remove the sources.
    log()->info("Import de rappels : {} importé(s).", made.size());
    db::log_activity(session, "radio_announcements_imported", fmt::format("{} rappel(s)", made.size()));
    return read_back(session, &store::find_announcement, ids);
}

}  // namespace zorvel::media
