/*
 * Keeps one process-wide list of shared playback managers: init_playback_managers fills it, the
 * getters search or copy it, and reset_playback_managers empties it. Both getters go through
 * initialised_managers, so they throw while the list is empty.
 */
#include "live/playback_registry.hpp"

#include <stdexcept>

namespace zorvel::live {

namespace {

// Touched only from the event loop thread (or before it runs), like the managers themselves.
std::vector<std::shared_ptr<PlaybackManager>>& managers() {
    static std::vector<std::shared_ptr<PlaybackManager>> instance;
    return instance;
}

const std::vector<std::shared_ptr<PlaybackManager>>& initialised_managers() {
    const auto& all = managers();
    if (all.empty()) throw std::logic_error("PlaybackManager non initialisé");
    return all;
}

}  // namespace

std::vector<std::shared_ptr<PlaybackManager>> init_playback_managers(boost::asio::any_io_executor executor,
                                                                     Broadcast broadcast, PlaybackSettings settings,
                                                                     PlaybackTiming timing) {
    std::vector<std::shared_ptr<PlaybackManager>> created;
    for (const auto channel : CHANNELS) {
        created.push_back(
            std::make_shared<PlaybackManager>(std::string(channel), executor, broadcast, settings, timing));
    }
    // The new set is complete before it replaces the old one, so a constructor that throws leaves
    // the earlier managers in place. The caller's vector shares ownership with the list.
    managers() = created;
    return created;
}

PlaybackManager& get_playback_manager(std::string_view channel) {
    const auto& all = initialised_managers();
    for (const auto& manager : all) {
        if (manager->channel() == channel) return *manager;
    }
    return *all.front();  // CHANNELS starts with the default channel
}

std::vector<std::shared_ptr<PlaybackManager>> get_all_playback_managers() { return initialised_managers(); }

// Drops the registry's own references; a manager also held through a vector handed out earlier
// lives until that vector goes.
void reset_playback_managers() { managers().clear(); }

}  // namespace zorvel::live
