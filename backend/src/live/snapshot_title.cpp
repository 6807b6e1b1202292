/*
 * Finds the loaded title in a JSON snapshot, checking video, background and audio course in that
 * order.
 */
#include "live/snapshot_title.hpp"

namespace zorvel::live {

std::optional<std::optional<std::string>> loaded_title(const nlohmann::ordered_json& snapshot) {
    std::optional<std::optional<std::string>> result;
    for (const char* key : {"current_video", "current_background", "current_audio_course"}) {
        const auto entry = snapshot.find(key);
        // A missing or null entry counts as not loaded; an object without a usable title still
        // makes the outer optional engaged.
        if (entry == snapshot.end() || !entry->is_object()) continue;
        if (!result) result.emplace();
        const auto title = entry->find("title");
        if (!*result && title != entry->end() && title->is_string() && !title->get_ref<const std::string&>().empty())
            *result = title->get<std::string>();
    }
    return result;
}

}  // namespace zorvel::live
