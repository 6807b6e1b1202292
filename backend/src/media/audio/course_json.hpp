#pragma once
//! Audio courses and tracks as the API answers them.

#include "core/db/session.hpp"
#include "core/store/audio_course_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace zorvel::media {

/// The course with its tracks in play order; 404 "Cours audio non trouvé" when it does not exist.
nlohmann::ordered_json audio_course_detail(db::Session& session, std::int64_t course_id);

/// Every course, newest import first, with its track count and total duration.
nlohmann::ordered_json audio_course_summaries(db::Session& session);

/// A track with its course (`id`, `number`, `title`, `duration_seconds`, `course_id`,
/// `course_title`, `course_program`).
nlohmann::ordered_json track_with_course_json(const store::TrackWithCourse& track);

}  // namespace zorvel::media
