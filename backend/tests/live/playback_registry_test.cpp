/*
 * Checks the process-wide set of playback managers: initialising creates one for cable and one for
 * network, the getters look them up, and resetting empties the set. Because that set outlives a
 * single test, the fixture clears it after each one. The managers broadcast through the fixture's
 * recorder and run on its event loop, so they must not outlast it.
 */
#include "live/playback_registry.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zorvel::live {
namespace {

using nlohmann::ordered_json;

class Registry : public ::testing::Test {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    Broadcast recorder() {
        return [this](const ordered_json& m) { sent.push_back(m); };
    }
    // Runs before the fixture's members are destroyed, so the registry lets go of its managers
    // while the event loop and message list they refer to still exist.
    void TearDown() override { reset_playback_managers(); }
};

TEST_F(Registry, GettersFailBeforeInitialisation) {
    // Makes the test independent of whatever ran earlier in the same process.
    reset_playback_managers();
    for (const auto& get : std::vector<std::function<void()>>{[] { get_playback_manager(); },
                                                              [] { get_playback_manager("network"); },
                                                              [] { get_all_playback_managers(); }}) {
        try {
            get();
            ADD_FAILURE() << "no error before initialisation";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "PlaybackManager non initialisé");
        }
    }
}

TEST_F(Registry, OneManagerPerChannelCableFirst) {
    const auto created = init_playback_managers(io.get_executor(), recorder());
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]->channel(), "cable");
    EXPECT_EQ(created[1]->channel(), "network");
    // Same pointers in the same order, so callers can rely on cable coming first.
    EXPECT_EQ(get_all_playback_managers(), created);

    struct Case {
        std::string asked;
        std::string channel;
    };
    // Names match exactly, case included; anything else falls back to cable, so "NETWORK" gives
    // cable rather than network or an error.
    for (const auto& c : std::vector<Case>{{"cable", "cable"}, {"network", "network"}, {"radio", "cable"},
                                           {"", "cable"}, {"NETWORK", "cable"}}) {
        EXPECT_EQ(get_playback_manager(c.asked).channel(), c.channel) << c.asked;
    }
    // Compares addresses: the getter must return the registered manager itself, not a copy.
    EXPECT_EQ(&get_playback_manager(), created[0].get());
}

TEST_F(Registry, ManagersAreIndependentAndTagTheirMessages) {
    PlaybackSettings settings;
    settings.volume_default = [] { return 55; };
    init_playback_managers(io.get_executor(), recorder(), settings);
    get_playback_manager("network").set_volume(10);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["channel"], "network");
    EXPECT_EQ(get_playback_manager("network").snapshot()["volume"], 10);
    // Cable still reports the default of 55 after network was set to 10, so the two share no
    // volume.
    EXPECT_EQ(get_playback_manager("cable").snapshot()["volume"], 55);
}

TEST_F(Registry, InitialisingAgainReplacesTheSet) {
    const auto first = init_playback_managers(io.get_executor(), recorder());
    const auto second = init_playback_managers(io.get_executor(), recorder());
    // The first set is still held here, so its memory cannot be reused and differing pointers
    // really mean a new manager.
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(&get_playback_manager("cable"), second[0].get());
}

}  // namespace
}  // namespace zorvel::live
