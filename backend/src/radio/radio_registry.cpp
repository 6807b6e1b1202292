/*
 * Holds the service's one radio manager in a function-local static pointer, which starts out
 * empty. init_radio_manager fills it, get_radio_manager lends a reference and reset_radio_manager
 * lets go of it.
 */
#include "radio/radio_registry.hpp"

#include <stdexcept>

namespace zorvel::radio {

namespace {
// Touched only from the event loop thread (or before it runs), like the manager itself.
std::shared_ptr<RadioPlaybackManager>& instance() {
    static std::shared_ptr<RadioPlaybackManager> manager;
    return manager;
}
}  // namespace

std::shared_ptr<RadioPlaybackManager> init_radio_manager(boost::asio::any_io_executor executor, Broadcast broadcast,
                                                         RadioSettings settings, RadioTiming timing,
                                                         RandomSource random) {
    // The new manager is fully built before the assignment releases the earlier one.
    instance() = std::make_shared<RadioPlaybackManager>(std::move(executor), std::move(broadcast), std::move(settings),
                                                        timing, std::move(random));
    return instance();
}

// The reference does not keep the manager alive, so don't store it across a reset or a new init.
RadioPlaybackManager& get_radio_manager() {
    if (!instance()) throw std::logic_error("RadioPlaybackManager non initialisé");
    return *instance();
}

void reset_radio_manager() { instance().reset(); }

}  // namespace zorvel::radio
