// The radio queue's bound over real WebSockets against the running service: the sender of a refused
// addition is told why, and the other screens hear nothing.
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "radio/radio_state.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using nlohmann::ordered_json;

namespace {

// A client past its connection sequence.
struct Client {
    test::WsClient ws;
    explicit Client(std::uint16_t port) : ws(port, "/ws/playback") {
        for (int i = 0; i < 4; ++i) ws.receive_json();  // boot_id, then cable, network and radio
    }
    void send(const std::string& command, ordered_json params) {
        params["channel"] = "radio";
        ws.send_json({{"command", command}, {"params", params}});
    }
    /// The next message that is not a position tick.
    std::optional<ordered_json> next() {
        while (auto m = ws.receive_json(std::chrono::seconds(30)))
            if (m->value("cause", "") != "radio_position_tick") return m;
        return std::nullopt;
    }
};

TEST(RadioQueueSocket, AnAdditionPastTheBoundIsRefusedToItsSenderAlone) {
    test::TestService service({.env = {}, .frontend = false, .prepare = {}, .configure = {}});
    {
        db::Session s(service.app().engine());
        s.execute("INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at) VALUES "
                  "(1, '/r/1.mp3', 'Un', 'none', 'upload', ?)",
                  {db::utc_now_text()});
        s.commit();
    }
    Client remote(service.port());
    Client screen(service.port());
    for (std::size_t i = 0; i < radio::MAX_QUEUED_TRACKS; ++i) {
        remote.send("radio_add_to_queue", {{"track_id", 1}});
        const auto changed = remote.next();
        ASSERT_TRUE(changed);
        ASSERT_EQ((*changed)["cause"], "radio_queue_changed") << changed->dump();
    }
    for (const auto* command : {"radio_add_to_queue", "radio_play_next"}) {
        remote.send(command, {{"track_id", 1}, {"client_ts", 7}});
        EXPECT_EQ(remote.next(), (ordered_json{{"event", "command_rejected"},
                                               {"command", command},
                                               {"reason", "radio_queue_full"},
                                               {"channel", "radio"}}));
    }
    // The other screen saw the 200 additions and nothing of the refusals: its next message after them
    // is the answer to a command of its own, sent once both refusals were out.
    for (std::size_t i = 0; i < radio::MAX_QUEUED_TRACKS; ++i) {
        const auto changed = screen.next();
        ASSERT_TRUE(changed);
        ASSERT_EQ((*changed)["cause"], "radio_queue_changed");
    }
    screen.send("radio_set_repeat", {{"mode", "track"}});
    const auto own = screen.next();
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["cause"], "radio_set_repeat");
    EXPECT_EQ((*own)["data"]["order"].size(), radio::MAX_QUEUED_TRACKS);
}

}  // namespace
