#pragma once
//! The open HTTP connections, and among them those waiting for their next request, oldest first.
//! Used on the loop only.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <set>

namespace zorvel::http {

class ConnectionTable {
public:
    using Socket = boost::asio::ip::tcp::socket;

    /// A connection known while the entry lives.
    class Entry {
    public:
        Entry(ConnectionTable& table, Socket& socket) : table_(table), socket_(&socket) { table_.open_.insert(socket_); }
        ~Entry() { table_.open_.erase(socket_); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        ConnectionTable& table_;
        Socket* socket_;
    };

    /// A connection counted as idle (waiting for a request) while the mark lives.
    class IdleMark {
    public:
        IdleMark(ConnectionTable& table, Socket& socket) : table_(table), key_(table.next_idle_++) {
            table_.idle_.emplace(key_, &socket);
        }
        ~IdleMark() { table_.idle_.erase(key_); }
        IdleMark(const IdleMark&) = delete;
        IdleMark& operator=(const IdleMark&) = delete;

    private:
        ConnectionTable& table_;
        std::uint64_t key_;
    };

    std::size_t open_count() const { return open_.size(); }
    std::size_t idle_count() const { return idle_.size(); }
    const std::set<Socket*>& open_sockets() const { return open_; }

    /// Closes up to `count` of the oldest idle connections; returns how many were closed.
    std::size_t shed_idle(std::size_t count);

private:
    std::set<Socket*> open_;
    std::map<std::uint64_t, Socket*> idle_;
    std::uint64_t next_idle_ = 0;
};

}  // namespace zorvel::http
