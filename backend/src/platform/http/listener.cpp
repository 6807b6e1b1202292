// The listener of http::Server: accepts connections on the loop within a bound on how many stay
// open, and starts an HTTP session for each.
#include "platform/http/server.hpp"

#include "platform/http/http_session.hpp"
#include "platform/http/server_log.hpp"
#include "platform/http/server_state.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace zorvel::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Asio opens sockets without close-on-exec; children never inherit them anyway (they close
// every descriptor before exec), this keeps it true for any other way a program is started.
void set_close_on_exec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Connections take descriptors; the database, files being sent, spooled uploads and the pipes of
// child processes need some too, whatever the clients do.
// The soft limit a service inherits is often 1024, far below what the system allows it: raised
// to the hard limit, which only the administrator sets.
std::size_t connections_for_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1 << 16;
    if (limit.rlim_cur < limit.rlim_max) {
        const auto wanted = limit.rlim_max;
        limit.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY) return 1 << 16;
    const auto total = static_cast<std::size_t>(limit.rlim_cur);
    const auto reserve = std::max<std::size_t>(64, total / 8);
    return total > reserve + 16 ? total - reserve : 16;
}

}  // namespace

struct Server::Impl : ServerState {
    using ServerState::ServerState;

    tcp::acceptor acceptor{loop};
    bool stopped = false;
    std::size_t max_connections = 0;

    asio::awaitable<void> accept_loop() {
        asio::steady_timer pause(loop);
        auto backoff = std::chrono::milliseconds(50);
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                // Out of descriptors (or memory), the pending connection stays queued and the next
                // accept fails again at once: without a pause the loop spins and floods the log.
                warn_limited("accept", fmt::format("Connexion refusée : {} ({} connexions ouvertes)", ec.message(),
                                                   connections.open_count()));
                if (connections.shed_idle(std::max<std::size_t>(1, connections.idle_count() / 16)) == 0) {
                    pause.expires_after(backoff);
                    co_await pause.async_wait(use_tuple);
                    backoff = std::min<std::chrono::milliseconds>(backoff * 2, std::chrono::seconds(1));
                }
                continue;
            }
            backoff = std::chrono::milliseconds(50);
            set_close_on_exec(socket.native_handle());
            if (connections.open_count() >= max_connections && connections.shed_idle(1) == 0) {
                warn_limited("full", fmt::format("{} connexions ouvertes, toutes actives : nouvelle connexion fermée",
                                                 connections.open_count()));
                boost::system::error_code ignored;
                socket.close(ignored);
                continue;
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            asio::co_spawn(loop, run_http_session(shared_from_this(), std::move(socket)), [](std::exception_ptr e) {
                if (!e) return;
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    server_log()->error("Erreur sur une connexion HTTP : {}", ex.what());
                }
            });
        }
    }
};

Server::Server(asio::io_context& loop, std::shared_ptr<const Router> router, ServerOptions options)
    : impl_(std::make_shared<Impl>(loop, std::move(router), std::move(options))) {}

Server::~Server() {
    impl_->workers.stop();
    impl_->files.stop();
    join();
}

std::uint16_t Server::listen() {
    auto address = asio::ip::make_address(impl_->options.address);
    tcp::endpoint endpoint(address, impl_->options.port);
    impl_->acceptor.open(endpoint.protocol());
    set_close_on_exec(impl_->acceptor.native_handle());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->max_connections =
        impl_->options.max_connections ? impl_->options.max_connections : connections_for_descriptor_limit();
    return impl_->acceptor.local_endpoint().port();
}

void Server::start() {
    asio::co_spawn(impl_->loop, impl_->accept_loop(), asio::detached);
}

void Server::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
    // Shut down, not closed: a file pool thread may be sending on the descriptor, which must
    // not be released (and reused) under it. Each connection closes its own socket as it ends.
    for (auto* s : impl_->connections.open_sockets()) {
        s->shutdown(tcp::socket::shutdown_both, ec);
        s->cancel(ec);
    }
    for (const auto& ws : impl_->ws_sessions) ws->close();
}

void Server::join() {
    impl_->workers.join();
    impl_->files.join();
}

}  // namespace zorvel::http
