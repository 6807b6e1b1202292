#include "platform/http/server.hpp"

#include "platform/http/cors.hpp"
#include "platform/http/multipart.hpp"
#include "platform/http/page_cache.hpp"
#include "platform/http/static_files.hpp"
#include "platform/http/url.hpp"
#include "platform/http/websocket_session.hpp"
#include "platform/logging/logging.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace zorvel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

auto log() {
    static auto logger = logging::get("zorvel.http");
    return logger;
}

// A file descriptor closed on every path out of a stream.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool expected_disconnect(const boost::system::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted || ec == beast::error::timeout || ec == asio::error::broken_pipe ||
           ec == bhttp::error::partial_message || ec == asio::error::bad_descriptor;
}

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    asio::io_context& loop;
    std::shared_ptr<const Router> router;
    ServerOptions options;
    tcp::acceptor acceptor;
    asio::thread_pool workers;
    asio::thread_pool files;
    std::set<std::shared_ptr<WebSocketSession>> ws_sessions;
    bool stopped = false;

    Impl(asio::io_context& l, std::shared_ptr<const Router> r, ServerOptions o)
        : loop(l), router(std::move(r)), options(std::move(o)), acceptor(l), workers(options.worker_threads),
          files(options.file_threads) {}

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                log()->warn("Connexion refusée : {}", ec.message());
                continue;
            }
            socket.set_option(tcp::no_delay(true));
            asio::co_spawn(loop, serve(std::move(socket)), [](std::exception_ptr e) {
                if (!e) return;
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    log()->error("Erreur sur une connexion HTTP : {}", ex.what());
                }
            });
        }
    }

    Response invoke(const Route& route, Request& req) {
        try {
            return route.handler(req);
        } catch (const HttpError& e) {
            return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
        } catch (const std::exception& e) {
            log()->error("Erreur non gérée sur {} {} : {}", req.method, req.path, e.what());
            return Response::error(500, "Internal Server Error");
        }
    }

    static Request make_request(const bhttp::request_parser<bhttp::empty_body>& parser, const std::string& remote) {
        const auto& h = parser.get();
        Request req;
        req.method = std::string(h.method_string());
        req.target = std::string(h.target());
        auto parsed = parse_target(req.target);
        req.path = std::move(parsed.path);
        req.query = std::move(parsed.query);
        for (const auto& field : h) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            auto [it, inserted] = req.headers.emplace(name, std::string(field.value()));
            if (!inserted) it->second += ", " + std::string(field.value());
        }
        req.remote_address = remote;
        return req;
    }

    asio::awaitable<void> serve(tcp::socket socket) {
        auto self = shared_from_this();
        boost::system::error_code ignored;
        const auto endpoint = socket.remote_endpoint(ignored);
        const std::string remote = ignored ? std::string() : endpoint.address().to_string();
        beast::tcp_stream stream(std::move(socket));
        // Known to stop(), which closes every open connection.
        auto* raw = &stream.socket();
        stream_sockets.insert(raw);
        struct UntrackRaw {
            Impl* self;
            tcp::socket* s;
            ~UntrackRaw() { self->stream_sockets.erase(s); }
        } untrack_raw{this, raw};

        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request_parser<bhttp::empty_body> head;
            head.header_limit(64 * 1024);
            head.body_limit(boost::none);
            stream.expires_after(options.idle_timeout);
            auto [ec, n] = co_await bhttp::async_read_header(stream, buffer, head, use_tuple);
            if (ec) {
                if (!expected_disconnect(ec)) log()->info("Lecture de requête interrompue : {}", ec.message());
                break;
            }
            Request req = make_request(head, remote);
            const auto& header = head.get();

            if (beast::websocket::is_upgrade(header)) {
                if (auto handler = router->websocket(req.path)) {
                    stream.expires_never();
                    bhttp::request<bhttp::empty_body> upgrade = head.release();
                    auto session = std::make_shared<WebSocketSession>(stream.release_socket(), handler, remote,
                                                                      options.ws_queue_limit);
                    ws_sessions.insert(session);
                    co_await session->run(std::move(upgrade), std::move(buffer));
                    ws_sessions.erase(session);
                    co_return;
                }
            }

            bool keep_alive = header.keep_alive();
            const bool has_body = head.content_length().value_or(0) > 0 || head.chunked();
            Response res;
            if (is_preflight(req)) {
                res = preflight_response(req);
                if (has_body) keep_alive = false;
            } else {
                auto match = router->match(req.method, req.path);
                bool body_consumed = !has_body;
                auto outcome = co_await respond(stream, buffer, head, req, match, has_body, body_consumed);
                if (!outcome) break;  // the client went away while sending its body
                res = std::move(*outcome);
                // An answer given before the body was read leaves it on the wire: the connection
                // cannot carry another request.
                if (!body_consumed) keep_alive = false;
                add_cors_headers(req, res);
            }
            const bool ok = co_await write_response(stream, req, std::move(res), keep_alive);
            if (!ok || !keep_alive) break;
        }
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    // Reads the body the route needs and runs the handler. nullopt: the connection is gone.
    asio::awaitable<std::optional<Response>> respond(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                      bhttp::request_parser<bhttp::empty_body>& head, Request& req,
                                                      const RouteMatch& match, bool has_body,
                                                      bool& body_consumed) {
        switch (match.kind) {
            case RouteMatch::Kind::not_found: co_return Response::error(404, "Not Found");
            case RouteMatch::Kind::method_not_allowed: {
                auto r = Response::error(405, "Method Not Allowed");
                std::string allow;
                for (const auto& m : match.allowed) allow += (allow.empty() ? "" : ", ") + m;
                r.set_header("Allow", allow);
                co_return r;
            }
            case RouteMatch::Kind::static_file: {
                if (has_body) co_return Response::error(400, "Corps de requête inattendu");
                auto r = co_await asio::co_spawn(
                    files, [&]() -> asio::awaitable<Response> { co_return serve_static(*match.mount, match.rest); },
                    asio::use_awaitable);
                co_return r;
            }
            case RouteMatch::Kind::route: break;
        }
        const Route& route = *match.route;
        req.path_params = match.params;
        try {
            Router::check_params(route, req.path_params);
        } catch (const HttpError& e) {
            co_return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
        }

        if (has_body && head.get()[bhttp::field::expect] == "100-continue") {
            bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
            auto [ec, n] = co_await bhttp::async_write(stream, cont, use_tuple);
            if (ec) co_return std::nullopt;
        }

        if (route.options.body == BodyKind::multipart) {
            auto result = co_await read_multipart(stream, buffer, head, req);
            if (!result) co_return std::nullopt;
            body_consumed = true;
            if (result->status != 0) co_return std::move(*result);
        } else if (has_body) {
            if (head.content_length().value_or(0) > options.body_limit)
                co_return Response::error(413, "Corps de requête trop volumineux");
            bhttp::request_parser<bhttp::string_body> body_parser(std::move(head));
            body_parser.body_limit(options.body_limit);
            stream.expires_after(options.idle_timeout);
            auto [ec, n] = co_await bhttp::async_read(stream, buffer, body_parser, use_tuple);
            if (ec == bhttp::error::body_limit) co_return Response::error(413, "Corps de requête trop volumineux");
            if (ec) co_return std::nullopt;
            body_consumed = true;
            req.body = body_parser.release().body();
        }

        if (route.options.body == BodyKind::json) {
            try {
                req.json = validate_body(req.body, route.options.schema);
            } catch (const HttpError& e) {
                co_return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
            }
        }

        if (route.options.run_on == RunOn::loop) co_return invoke(route, req);
        auto response = co_await asio::co_spawn(
            workers, [&]() -> asio::awaitable<Response> { co_return invoke(route, req); }, asio::use_awaitable);
        // Spooled files the handler did not take over are deleted here, on the worker side of
        // the request's life, never on the loop.
        if (!req.files.empty()) {
            co_await asio::co_spawn(
                files, [&]() -> asio::awaitable<void> { req.files.clear(); co_return; }, asio::use_awaitable);
        }
        co_return response;
    }

    // Streams a multipart body into the temporary directory. Status 0: the parts are in `req`.
    asio::awaitable<std::optional<Response>> read_multipart(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                             bhttp::request_parser<bhttp::empty_body>& head,
                                                             Request& req) {
        auto boundary = multipart_boundary(req.header("content-type").value_or(""));
        if (!boundary) co_return Response::error(400, "Corps multipart invalide : Content-Type multipart/form-data attendu");
        bhttp::request_parser<bhttp::buffer_body> parser(std::move(head));
        parser.body_limit(boost::none);
        MultipartSpooler spooler(*boundary, options.temp_dir);
        std::vector<char> chunk(64 * 1024);
        std::optional<std::string> failure;
        while (!parser.is_done()) {
            parser.get().body().data = chunk.data();
            parser.get().body().size = chunk.size();
            stream.expires_after(options.idle_timeout);
            auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
            if (ec == bhttp::error::need_buffer) ec = {};
            if (ec) co_return std::nullopt;  // spooled parts are removed with the spooler
            const auto got = chunk.size() - parser.get().body().size;
            if (failure || got == 0) continue;
            try {
                // Writing to disk here is bounded by one chunk; the client cannot outrun it.
                spooler.feed(std::string_view(chunk.data(), got));
            } catch (const std::exception& e) {
                failure = e.what();  // keep reading so the answer reaches the client
            }
        }
        if (!failure) {
            try {
                spooler.finish(req);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (failure) {
            log()->warn("Envoi multipart refusé ({} {}) : {}", req.method, req.path, *failure);
            co_return Response::error(400, "Corps multipart invalide : " + *failure);
        }
        Response ok;
        ok.status = 0;
        co_return ok;
    }

    asio::awaitable<bool> write_response(beast::tcp_stream& stream, const Request& req, Response res,
                                         bool keep_alive) {
        const bool head_only = req.method == "HEAD";
        bhttp::response<bhttp::empty_body> out{static_cast<bhttp::status>(res.status), 11};
        out.set(bhttp::field::server, "Zorvel");
        for (const auto& [k, v] : res.headers) out.set(k, v);
        const std::uint64_t length = res.file ? res.file->length : res.body.size();
        out.content_length(length);
        out.keep_alive(keep_alive);
        stream.expires_after(options.idle_timeout);

        if (!res.file) {
            bhttp::response_serializer<bhttp::empty_body> sr(out);
            auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
            if (ec) co_return false;
            if (!head_only && !res.body.empty()) {
                auto [ec2, n2] = co_await asio::async_write(stream, asio::buffer(res.body), use_tuple);
                if (ec2) co_return false;
            }
            co_return true;
        }

        Fd fd(::open(res.file->path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.fd < 0) {
            auto missing = Response::error(404, "Fichier manquant sur le disque");
            add_cors_headers(req, missing);
            co_return co_await write_response(stream, req, std::move(missing), keep_alive);
        }
        bhttp::response_serializer<bhttp::empty_body> sr(out);
        auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
        if (ec || head_only) co_return !ec;
        co_return co_await send_file(stream, fd.fd, res.file->offset, length);
    }

    // Sends `length` bytes of the file from `offset` with sendfile(2): the kernel copies from the
    // page cache to the socket. Each call offers up to a chunk and the kernel takes what the
    // socket's buffer holds, so a wake-up costs one call. When the pages are cached the call runs
    // right here on the loop (the socket is non-blocking and the file read cannot wait); otherwise
    // it runs on the file pool, so that a disk read never holds the loop.
    asio::awaitable<bool> send_file(beast::tcp_stream& stream, int fd, std::uint64_t offset, std::uint64_t length) {
        auto& socket = stream.socket();
        boost::system::error_code ec;
        socket.native_non_blocking(true, ec);
        if (ec) co_return false;
        const int out = socket.native_handle();
        asio::steady_timer deadline(socket.get_executor());
        std::uint64_t sent = 0;
        bool writable = true;  // a fresh answer's header just went out: try before waiting
        while (sent < length) {
            if (!writable) {
                deadline.expires_after(options.idle_timeout);
                auto ready = co_await (socket.async_wait(tcp::socket::wait_write, use_tuple) ||
                                       deadline.async_wait(use_tuple));
                if (ready.index() != 0 || std::get<0>(std::get<0>(ready))) co_return false;  // stalled or gone
            }
            const std::uint64_t want = std::min<std::uint64_t>(options.chunk_size, length - sent);
            const auto from = static_cast<off_t>(offset + sent);
            SendResult result;
            if (range_in_page_cache(fd, static_cast<std::uint64_t>(from), want)) {
                result = send_chunk(out, fd, from, want);
            } else {
                result = co_await asio::co_spawn(
                    files, [=]() -> asio::awaitable<SendResult> { co_return send_chunk(out, fd, from, want); },
                    asio::use_awaitable);
            }
            if (result.error == EAGAIN || result.error == EINTR) {
                writable = result.error == EINTR;
                continue;
            }
            if (result.error != 0) co_return false;
            // Nothing left to read: the file shrank after its size was announced, so the answer
            // is short and the connection cannot be reused.
            if (result.sent == 0) co_return false;
            sent += result.sent;
            // A short call means the socket's buffer is full: wait until it drains.
            writable = result.sent == want;
        }
        co_return true;
    }

    struct SendResult {
        std::uint64_t sent = 0;
        int error = 0;
    };

    static SendResult send_chunk(int out, int fd, off_t from, std::uint64_t want) {
        off_t position = from;
        const auto written = ::sendfile(out, fd, &position, static_cast<std::size_t>(want));
        if (written < 0) return {0, errno};
        return {static_cast<std::uint64_t>(written), 0};
    }

    std::set<tcp::socket*> stream_sockets;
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
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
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
    for (auto* s : impl_->stream_sockets) {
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
