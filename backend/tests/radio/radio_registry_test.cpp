/*
 * Checks the life of the process-wide radio manager: asking for it throws before initialisation
 * and after a reset, and a second initialisation replaces the first. Volume and cross-fade show
 * whether the given options or the defaults apply.
 */
#include "radio/radio_registry.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zorvel::radio {
namespace {

using nlohmann::ordered_json;

class Registry : public ::testing::Test {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    // Runs before io and sent are destroyed, so the global manager does not keep an executor or a
    // callback into a dead fixture.
    void TearDown() override { reset_radio_manager(); }
};

void expect_not_initialised() {
    try {
        get_radio_manager();
        ADD_FAILURE() << "no error before initialisation";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "RadioPlaybackManager non initialisé");
    }
}

TEST_F(Registry, TheManagerExistsBetweenInitAndReset) {
    reset_radio_manager();
    expect_not_initialised();

    const auto created = init_radio_manager(io.get_executor(), [this](const ordered_json& m) { sent.push_back(m); },
                                            {.volume_default = [] { return 55; }, .crossfade_seconds = {}});
    EXPECT_EQ(&get_radio_manager(), created.get());
    EXPECT_EQ(get_radio_manager().snapshot()["volume"], 55);
    EXPECT_EQ(get_radio_manager().snapshot()["crossfade_seconds"], 4) << "default cross-fade";
    get_radio_manager().set_volume(10);
    EXPECT_EQ(sent.size(), 1u) << "bound to the given broadcast";

    // Initialised again without a reset in between, and with no options, so the volume goes from
    // 10 to the default 100.
    const auto replaced = init_radio_manager(io.get_executor(), {});
    EXPECT_EQ(&get_radio_manager(), replaced.get());
    EXPECT_EQ(get_radio_manager().snapshot()["volume"], 100) << "default volume";

    reset_radio_manager();
    expect_not_initialised();
}

}  // namespace
}  // namespace zorvel::radio
