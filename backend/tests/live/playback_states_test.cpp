/*
 * Checks the object that owns one playback manager per channel: the order in which it lists them,
 * how a requested channel name leads to one of them, and that a change on one channel leaves the
 * other alone. The fixture's recorder appends each broadcast message to a vector, so a test can
 * compare what was announced with what a snapshot says.
 */
#include "live/playback_states.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvel::live {
namespace {

using nlohmann::ordered_json;

class States : public ::testing::Test {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    Broadcast recorder() {
        return [this](const ordered_json& m) { sent.push_back(m); };
    }
};

TEST_F(States, OneManagerPerChannelCableFirst) {
    PlaybackStates states(io.get_executor(), recorder());
    const auto all = states.all();
    EXPECT_EQ(all[0].get().channel(), core::Channel::cable);
    EXPECT_EQ(all[1].get().channel(), core::Channel::network);

    struct Case {
        std::string asked;  // as a client names it
        core::Channel channel;
    };
    // Names match exactly: "NETWORK" differs from "network" only by case and still falls back to
    // cable, like an unknown or an empty name.
    for (const auto& c : std::vector<Case>{{"cable", core::Channel::cable}, {"network", core::Channel::network},
                                           {"radio", core::Channel::cable}, {"", core::Channel::cable},
                                           {"NETWORK", core::Channel::cable}}) {
        EXPECT_EQ(states.get(core::channel_or_cable(c.asked)).channel(), c.channel) << c.asked;
    }
    // Compares addresses: get() without an argument must return the very manager listed first, not
    // an equal one.
    EXPECT_EQ(&states.get(), &all[0].get());
}

TEST_F(States, ManagersAreIndependentAndTagTheirMessages) {
    PlaybackSettings settings;
    settings.volume_default = [] { return 55; };
    PlaybackStates states(io.get_executor(), recorder(), settings);
    states.get(core::Channel::network).set_volume(10);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["channel"], "network");
    EXPECT_EQ(states.get(core::Channel::network).snapshot()["volume"], 10);
    EXPECT_EQ(states.get(core::Channel::cable).snapshot()["volume"], 55);
}

}  // namespace
}  // namespace zorvel::live
