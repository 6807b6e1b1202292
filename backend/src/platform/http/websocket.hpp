#pragma once
//! What the rest of the service sees of a WebSocket: a connection it can send text to, and a
//! handler the server calls on the event loop. No Beast types leak out of the platform layer.

#include <cstdint>
#include <memory>
#include <string>

namespace zorvel::http {

class WsConnection {
public:
    virtual ~WsConnection() = default;
    /// Unique for the life of the process.
    virtual std::uint64_t id() const = 0;
    /// Queues a text frame; frames go out whole and in the order they were queued. Returns false
    /// when the connection is closed, or when its queue is full: a client that reads nothing is
    /// then closed, like a failed send, so that it never holds up the others.
    virtual bool send(std::shared_ptr<const std::string> text) = 0;
    bool send(std::string text) { return send(std::make_shared<const std::string>(std::move(text))); }
    /// Closes the connection; on_close follows once the read side has ended.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual const std::string& remote_address() const = 0;
    /// The Cookie header of the upgrade request, empty when it had none: the sender's credentials,
    /// which the access checks read again at each command so that a revoked one stops at once.
    virtual const std::string& cookie() const {
        static const std::string none;
        return none;
    }
};

/// Called on the event loop. The next frame is read only when on_message has returned.
class WsHandler {
public:
    virtual ~WsHandler() = default;
    virtual void on_open(const std::shared_ptr<WsConnection>& connection) = 0;
    virtual void on_message(const std::shared_ptr<WsConnection>& connection, std::string text) = 0;
    /// Called exactly once per opened connection, whatever ended it.
    virtual void on_close(const std::shared_ptr<WsConnection>& connection) = 0;
};

}  // namespace zorvel::http
