#include "platform/http/connection_table.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <deque>
#include <optional>

using zorvel::http::ConnectionTable;
using tcp = boost::asio::ip::tcp;

// When descriptors run short, the connections closed to make room are those that wait for a
// request, the longest waiting first; a connection busy with a request is never one of them.
TEST(ConnectionTable, ShedsTheOldestIdleConnectionsOnly) {
    boost::asio::io_context io;
    std::deque<tcp::socket> sockets;
    for (int i = 0; i < 5; ++i) sockets.emplace_back(io).open(tcp::v4());
    ConnectionTable table;
    std::deque<ConnectionTable::Entry> known;
    for (auto& s : sockets) known.emplace_back(table, s);
    // 1 is busy; 3 went idle first, then 0, 4 and 2.
    std::optional<ConnectionTable::IdleMark> marks[5];
    for (const int i : {3, 0, 4, 2}) marks[i].emplace(table, sockets[i]);
    EXPECT_EQ(table.open_count(), 5u);
    EXPECT_EQ(table.idle_count(), 4u);

    EXPECT_EQ(table.shed_idle(1), 1u);
    EXPECT_FALSE(sockets[3].is_open());
    EXPECT_EQ(table.idle_count(), 3u);
    // 0 took a request, and waits again: it is now the newest idle one.
    marks[0].reset();
    marks[0].emplace(table, sockets[0]);

    EXPECT_EQ(table.shed_idle(2), 2u);
    EXPECT_FALSE(sockets[4].is_open());
    EXPECT_FALSE(sockets[2].is_open());
    EXPECT_TRUE(sockets[0].is_open());
    EXPECT_TRUE(sockets[1].is_open());

    EXPECT_EQ(table.shed_idle(5), 1u);
    EXPECT_FALSE(sockets[0].is_open());
    EXPECT_EQ(table.shed_idle(1), 0u);
    EXPECT_TRUE(sockets[1].is_open());
    // A closed connection stays known until its session ends, and its mark may outlive the close.
    EXPECT_EQ(table.open_count(), 5u);
    for (auto& m : marks) m.reset();
    known.clear();
    EXPECT_EQ(table.open_count(), 0u);
    EXPECT_EQ(table.idle_count(), 0u);
}
