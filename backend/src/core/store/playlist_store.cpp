#include "core/store/playlist_store.hpp"

namespace zorvel::store {

void remove_video_from_playlists(db::Session& session, std::int64_t video_id) {
    session.execute("DELETE FROM playlist_items WHERE video_id = ?", {video_id});
}

}  // namespace zorvel::store
