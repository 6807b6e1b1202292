#include "core/db/init_db.hpp"

#include "core/db/migrations.hpp"
#include "core/db/schema.hpp"
#include "core/db/session.hpp"

#include <filesystem>

namespace zorvel::db {

namespace fs = std::filesystem;

void init_db(const config::Settings& settings, Engine& engine) {
    // The branding directory is created with the static areas, not here.
    for (const auto* dir : {&settings.media_dir, &settings.watch_dir, &settings.thumbnails_dir,
                            &settings.backgrounds_dir, &settings.backgrounds_watch_dir, &settings.audio_dir,
                            &settings.audio_watch_dir, &settings.radio_dir, &settings.radio_covers_dir,
                            &settings.radio_announcements_dir, &settings.radio_watch_dir, &settings.logs_dir}) {
        fs::create_directories(*dir);
    }
    if (auto file = settings.sqlite_path(); file && file->has_parent_path()) {
        fs::create_directories(file->parent_path());
    }

    Session session(engine.shared_from_this());
    // Before the tables: a table it drops is recreated in the current layout right below.
    migrate_audio_playlist_items_to_tracks(session);
    for (const auto& table : tables()) session.execute(table.create_sql);
    for (const auto trigger : ownership_triggers()) session.execute(trigger);
    session.commit();
    migrate_add_missing_columns(session);
}

}  // namespace zorvel::db
