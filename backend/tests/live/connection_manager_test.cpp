// The registry on its own, with connections that record what they are sent.
#include "live/connection_manager.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

using namespace zorvel;
using nlohmann::ordered_json;

namespace {

// Keeps parsed copies of what it is sent instead of using a socket. close() just flips a flag, and
// failing makes send() refuse while is_open() still answers true.
class FakeConnection : public http::WsConnection {
public:
    explicit FakeConnection(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const override { return id_; }
    bool send(std::shared_ptr<const std::string> text) override {
        if (!open_ || failing) return false;
        sent.push_back(ordered_json::parse(*text));
        return true;
    }
    using WsConnection::send;
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    const std::string& remote_address() const override { return remote_; }

    std::vector<ordered_json> events(const std::string& name) const {
        std::vector<ordered_json> found;
        // The messages are const here, and reading a missing key of a const json object is
        // undefined, so each one sent must have an "event".
        for (const auto& m : sent)
            if (m["event"] == name) found.push_back(m);
        return found;
    }
    std::vector<ordered_json> sent;
    bool failing = false;

private:
    std::uint64_t id_;
    bool open_ = true;
    std::string remote_ = "127.0.0.1";
};

class Registry : public ::testing::Test {
protected:
    // The connection is known to the manager but not yet registered as a kiosk; tests do that
    // themselves.
    std::shared_ptr<FakeConnection> connect() {
        auto c = std::make_shared<FakeConnection>(next_id_++);
        manager_.connect(c);
        return c;
    }
    void settle() {
        // An io_context that ran out of work stays stopped, and poll() would then return at once.
        // poll() itself runs what is ready and does not wait for timers.
        io_.restart();
        io_.poll();
    }
    // Must stay before manager_, whose initializer takes its executor; destruction runs the other
    // way round, so io_ also outlives the manager.
    boost::asio::io_context io_;
    live::ConnectionManager manager_{io_.get_executor(), {std::chrono::milliseconds(20), std::chrono::milliseconds(20)}};
    std::uint64_t next_id_ = 1;
};

}  // namespace

TEST_F(Registry, PrimaryRoleFollowsTheClientIdentifier) {
    auto a = connect();
    auto b = connect();
    EXPECT_TRUE(manager_.register_kiosk(a, core::Channel::cable, "a"));
    EXPECT_FALSE(manager_.register_kiosk(b, core::Channel::cable, "b"));
    EXPECT_TRUE(manager_.is_primary_kiosk(*a));
    EXPECT_FALSE(manager_.is_primary_kiosk(*b));

    manager_.disconnect(a);
    settle();
    ASSERT_EQ(b->events("promoted_primary").size(), 1u);
    // The promotion message is an invitation: b registers again and this time gets true.
    EXPECT_TRUE(manager_.register_kiosk(b, core::Channel::cable, "b"));
}

TEST_F(Registry, AReloadedKioskKeepsItsRoleWhileItsOldConnectionLingers) {
    auto old_a = connect();
    auto mirror = connect();
    EXPECT_TRUE(manager_.register_kiosk(old_a, core::Channel::cable, "a"));
    EXPECT_FALSE(manager_.register_kiosk(mirror, core::Channel::cable, "m"));
    auto new_a = connect();
    // Same identifier, second connection: the role belongs to "a", not to the connection that
    // first claimed it.
    EXPECT_TRUE(manager_.register_kiosk(new_a, core::Channel::cable, "a"));
    manager_.disconnect(old_a);
    settle();
    // The role stays with "a": another client cannot take it, "a" still can.
    EXPECT_FALSE(manager_.register_kiosk(mirror, core::Channel::cable, "m"));
    EXPECT_TRUE(manager_.register_kiosk(new_a, core::Channel::cable, "a"));
    // The first kiosk of the list (the mirror) was invited anyway.
    EXPECT_EQ(mirror->events("promoted_primary").size(), 1u);
}

TEST_F(Registry, RolesArePerChannelAndUnknownChannelsMeanCable) {
    auto cable = connect();
    auto network = connect();
    auto odd = connect();
    EXPECT_TRUE(manager_.register_kiosk(cable, core::Channel::cable, "c"));
    EXPECT_TRUE(manager_.register_kiosk(network, core::Channel::network, "n"));
    // An unknown name becomes cable, where "c" already holds the role, so the answer is false.
    EXPECT_FALSE(manager_.register_kiosk(odd, core::channel_or_cable("hall"), "o"));
    EXPECT_EQ(manager_.kiosk_channel(*odd), core::Channel::cable);
    // A connection that has not registered as a kiosk has no channel.
    EXPECT_EQ(manager_.kiosk_channel(*connect()), std::nullopt);
}

TEST_F(Registry, MirrorLeavingInvitesTheFirstKiosk) {
    auto primary = connect();
    auto mirror = connect();
    manager_.register_kiosk(primary, core::Channel::network, "p");
    manager_.register_kiosk(mirror, core::Channel::network, "m");
    manager_.disconnect(mirror);
    manager_.disconnect(mirror);  // twice is harmless
    settle();
    // The primary gets an invitation though it did not lose the role; registering again under "p"
    // still answers true.
    EXPECT_EQ(primary->events("promoted_primary").size(), 1u);
    EXPECT_TRUE(manager_.register_kiosk(primary, core::Channel::network, "p"));
}

TEST_F(Registry, BroadcastReachesEveryoneAndDropsFailedConnections) {
    auto a = connect();
    auto gone = connect();
    auto c = connect();
    gone->failing = true;
    manager_.broadcast({{"event", "state_change"}, {"n", 1}});
    manager_.broadcast({{"event", "state_change"}, {"n", 2}});
    // The connection whose send() returned false is out of the count, and the others got both
    // messages in order.
    EXPECT_EQ(manager_.connection_count(), 2u);
    for (const auto& conn : {a, c}) {
        ASSERT_EQ(conn->sent.size(), 2u);
        EXPECT_EQ(conn->sent[0]["n"], 1);
        EXPECT_EQ(conn->sent[1]["n"], 2);
    }
    manager_.broadcast_force_reload();
    EXPECT_EQ(a->events("force_reload").size(), 1u);
}

TEST_F(Registry, ClientsThatNeverAnswerPingsAreClosed) {
    // Pings every 20 ms, but a whole second to answer: the polite client answers between two short
    // runs of the loop, which a sanitizer build on two busy cores can leave far apart.
    live::ConnectionManager manager{io_.get_executor(), {std::chrono::milliseconds(20), std::chrono::seconds(1)}};
    auto silent = std::make_shared<FakeConnection>(next_id_++);
    auto polite = std::make_shared<FakeConnection>(next_id_++);
    manager.connect(silent);
    manager.connect(polite);
    // The minute is just an upper bound; the loop ends as soon as the silent connection is closed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && silent->is_open()) {
        io_.restart();
        io_.run_for(std::chrono::milliseconds(5));
        // After its first ping the polite client answers on each pass of the loop, not once per
        // ping.
        if (!polite->events("ping").empty()) manager.note_pong(*polite);
    }
    EXPECT_FALSE(silent->is_open());
    EXPECT_FALSE(silent->events("ping").empty());
    EXPECT_TRUE(polite->is_open());
    EXPECT_EQ(manager.connection_count(), 1u);
    // This manager is local while io_ belongs to the fixture, so it is shut down before it goes
    // out of scope.
    manager.shutdown();
}
