#pragma once
//! The two ends of one loopback TCP connection, for tests of the parts of the server that read or
//! write a connection without the whole server.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace zorvel::test {

struct LoopbackPair {
    explicit LoopbackPair(boost::asio::io_context& io) : server(io), client(io) {
        using boost::asio::ip::tcp;
        tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        client.connect(acceptor.local_endpoint());
        acceptor.accept(server);
    }
    boost::asio::ip::tcp::socket server;  // the service's end
    boost::asio::ip::tcp::socket client;
};

}  // namespace zorvel::test
