// Routes of /api/backgrounds: uploads, listing, title edits and deletion.
#include "core/db/session.hpp"
#include "core/store/background_store.hpp"
#include "media/library_files.hpp"
#include "media/library_json.hpp"
#include "media/library_messages.hpp"
#include "media/library_routes.hpp"
#include "media/upload_jobs.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = library_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

// Turns a missing row into a 404, so the handlers can use the result without checking it.
store::Background find_background(db::Session& session, std::int64_t id) {
    auto background = store::find_background(session, id);
    if (!background) throw http::HttpError(404, std::string(msg::BACKGROUND_NOT_FOUND));
    return *std::move(background);
}

// Text made only of blanks comes out empty, which update_background takes as "no new title"; "
// Sea \n" becomes "Sea".
std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

Response update_background(const LibraryRouteDeps& deps, Request& req) {
    const auto id = req.path_int("background_id");
    db::Session session(deps.engine);
    // Called only for its 404: an unknown ID is refused before the body is looked at.
    find_background(session, id);
    const auto& body = *req.json;
    // A title that is absent, not a string or blank changes nothing, and the answer is then the
    // row as it stands.
    if (body.contains("title") && body["title"].is_string()) {
        if (auto title = trimmed(body["title"].get<std::string>()); !title.empty()) {
            store::set_background_title(session, id, title);
            session.commit();
        }
    }
    // Read again after the commit, so the answer carries the stored title and not the one sent.
    return Response::json(background_json(find_background(session, id)));
}

// Works in a fixed order: find the row, check both paths, remove the files, then delete the row. A
// 404 from either of the first two steps leaves disk and table untouched.
Response delete_background(const LibraryRouteDeps& deps, Request& req) {
    const auto id = req.path_int("background_id");
    db::Session session(deps.engine);
    const auto background = find_background(session, id);
    const auto log = logging::get("zorvel.backgrounds");
    const auto what = fmt::format("fond {}", id);
    // Both paths are checked before anything is removed: the row stays whole or goes whole.
    const auto file = library_file_or_404(background.file_path, deps.settings.backgrounds_dir, what);
    // Stays empty for a row without a thumbnail path, which skips both the check and the removal.
    std::optional<fs::path> thumb;
    if (background.thumbnail_path)
        thumb = library_file_or_404(*background.thumbnail_path, deps.settings.thumbnails_dir, what);
    // A removal error is logged but does not stop the request: the row is still deleted, and the
    // log line is what tells which file stayed on disk.
    if (const auto error = remove_if_present(file); !error.empty()) {
        log->error("Impossible de supprimer le fichier de fond {}: {}", file.string(), error);
    }
    if (thumb) {
        if (const auto error = remove_if_present(*thumb); !error.empty()) {
            log->error("Impossible de supprimer la miniature {}: {}", thumb->string(), error);
        }
    }
    store::delete_background(session, id);
    session.commit();
    return Response::json({{"message", msg::BACKGROUND_DELETED}});
}

}  // namespace

void add_background_routes(http::RouteGroup& group, const LibraryRouteDeps& deps) {
    // Each handler captures its own copy of deps, so the reference passed in need not outlive the
    // registration.
    group.post(
        "/api/backgrounds/upload",
        [deps](Request& req) {
            auto upload = take_upload(req, "Erreur lors de la réception de l'upload du fond animé");
            // The import itself is only queued here, hence the 202 with a job ID to follow. The
            // title is the one form field passed on; the two other slots stay empty for a
            // background.
            const auto job_id = queue_upload_import(deps, UploadKind::background, std::move(upload),
                                                    {non_empty_form_value(req, "title"), std::nullopt, std::nullopt});
            return Response::json(202, {{"job_id", job_id}});
        },
        {.body = http::BodyKind::multipart});
    group.get("/api/backgrounds", [deps](Request&) {
        db::Session session(deps.engine);
        // Starting from an explicit array makes an empty table answer [] instead of null.
        json body = json::array();
        for (const auto& background : store::list_backgrounds(session)) body.push_back(background_json(background));
        return Response::json(body);
    });
    group.get("/api/backgrounds/{background_id:int}", [deps](Request& req) {
        db::Session session(deps.engine);
        return Response::json(background_json(find_background(session, req.path_int("background_id"))));
    });
    // update_background dereferences req.json without a check, so this route has to keep declaring
    // a JSON body.
    group.put("/api/backgrounds/{background_id:int}", [deps](Request& req) { return update_background(deps, req); },
              {.body = http::BodyKind::json, .schema = {{http::label_field("title")}}});
    group.del("/api/backgrounds/{background_id:int}", [deps](Request& req) { return delete_background(deps, req); });
}

}  // namespace zorvel::media
