#include "platform/http/server.hpp"

#include "platform/http/cors.hpp"
#include "platform/http/http_messages.hpp"
#include "platform/http/multipart.hpp"
#include "platform/http/origin_policy.hpp"
#include "platform/http/page_cache.hpp"
#include "platform/http/static_files.hpp"
#include "platform/http/url.hpp"
#include "platform/http/websocket_session.hpp"
#include "platform/logging/logging.hpp"
#include "platform/logging/rate_limit.hpp"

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
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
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

// Lines that a client or a flood of clients can repeat at will.
logging::RateLimit& client_log_limit() {
    static logging::RateLimit limit;
    return limit;
}

void warn_limited(std::string_view key, const std::string& message) {
    logging::log_limited(*log(), spdlog::level::warn, client_log_limit(), key, message);
}

constexpr std::size_t kMaxTargetLength = 8 * 1024;
constexpr std::size_t kMaxHeaderFields = 100;
// What is read and thrown away after refusing a request whose rest is still arriving: closing with
// unread data resets the connection, and the client would lose the answer.
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(5);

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

// Cancels a read that outlives its deadline but leaves the socket open (a stream's own time-out
// closes it), so that the client can still be told why (408).
class ReadDeadline {
public:
    ReadDeadline(asio::io_context& loop, std::chrono::steady_clock::duration after, tcp::socket& socket)
        : timer_(loop) {
        timer_.expires_after(after);
        timer_.async_wait([state = state_, &socket](const boost::system::error_code& ec) {
            if (ec || !state->live) return;  // the socket may be gone once live is false
            state->fired = true;
            boost::system::error_code ignored;
            socket.cancel(ignored);
        });
    }
    ~ReadDeadline() {
        state_->live = false;
        timer_.cancel();
    }
    ReadDeadline(const ReadDeadline&) = delete;
    ReadDeadline& operator=(const ReadDeadline&) = delete;
    bool expired() const { return state_->fired; }

private:
    struct State {
        bool live = true;
        bool fired = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    asio::steady_timer timer_;
};

// The answer to a request head larger than the parser accepts: a request line that never ends
// is a target too long (414), anything else too many or too large header fields (431). The
// parser consumes the request line once it has read it whole, so a target it already holds tells
// that the fields overflowed, however short the line was; the buffer then starts with them.
Response oversized_head_answer(const bhttp::request_parser<bhttp::empty_body>& head) {
    if (head.get().target().empty()) return Response::error(414, messages::TARGET_TOO_LONG);
    return Response::error(431, messages::HEADERS_TOO_LARGE);
}

// An upload the spool could not hold: 507 when the volume is full (the client may try again once
// space is freed), 500 for any other write failure.
Response spool_failure_response(const SpoolWriteError& e) {
    if (e.error_number() == ENOSPC || e.error_number() == EDQUOT)
        return Response::error(507, messages::NO_SPACE_FOR_UPLOAD);
    return Response::error(500, messages::upload_not_written(e.what()));
}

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
    OriginPolicy policy;
    std::size_t max_connections = 0;
    std::uint64_t body_bytes_in_flight = 0;  // loop only
    // Connections waiting for their next request, oldest first: the ones closed to make room.
    std::map<std::uint64_t, tcp::socket*> idle;
    std::uint64_t next_idle = 0;

    Impl(asio::io_context& l, std::shared_ptr<const Router> r, ServerOptions o)
        : loop(l), router(std::move(r)), options(std::move(o)), acceptor(l), workers(options.worker_threads),
          files(options.file_threads), policy(options.allowed_hosts, options.allowed_origins) {}

    // Closes up to `count` of the oldest idle connections; returns how many were closed.
    std::size_t shed_idle(std::size_t count) {
        std::size_t closed = 0;
        while (closed < count && !idle.empty()) {
            auto* socket = idle.begin()->second;
            idle.erase(idle.begin());
            boost::system::error_code ignored;
            socket->close(ignored);  // its read ends with operation_aborted and the connection ends
            ++closed;
        }
        if (closed > 0)
            warn_limited("shed", fmt::format("{} connexions ouvertes : connexion inactive la plus ancienne fermée "
                                             "pour en accepter une nouvelle",
                                             stream_sockets.size()));
        return closed;
    }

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
                                                   stream_sockets.size()));
                if (shed_idle(std::max<std::size_t>(1, idle.size() / 16)) == 0) {
                    pause.expires_after(backoff);
                    co_await pause.async_wait(use_tuple);
                    backoff = std::min<std::chrono::milliseconds>(backoff * 2, std::chrono::seconds(1));
                }
                continue;
            }
            backoff = std::chrono::milliseconds(50);
            set_close_on_exec(socket.native_handle());
            if (stream_sockets.size() >= max_connections && shed_idle(1) == 0) {
                warn_limited("full", fmt::format("{} connexions ouvertes, toutes actives : nouvelle connexion fermée",
                                                 stream_sockets.size()));
                boost::system::error_code ignored;
                socket.close(ignored);
                continue;
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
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
            return Response::error(500, messages::INTERNAL_ERROR);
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
        bool linger = false;  // the answer went out before the whole request was read
        for (;;) {
            bhttp::request_parser<bhttp::empty_body> head;
            head.header_limit(64 * 1024);
            head.body_limit(boost::none);
            stream.expires_never();
            boost::system::error_code ec;
            bool timed_out = false;
            {
                struct IdleMark {
                    std::map<std::uint64_t, tcp::socket*>& idle;
                    std::uint64_t key;
                    ~IdleMark() { idle.erase(key); }
                } idle_mark{idle, next_idle++};
                idle.emplace(idle_mark.key, raw);
                ReadDeadline deadline(loop, options.idle_timeout, *raw);
                std::tie(ec, std::ignore) = co_await bhttp::async_read_header(stream, buffer, head, use_tuple);
                timed_out = deadline.expired();
            }
            if (ec) {
                std::optional<Response> answer;
                if (ec == bhttp::error::header_limit) answer = oversized_head_answer(head);
                // A request begun and never finished; a connection idle between requests just ends.
                if (timed_out && buffer.size() > 0) answer = Response::error(408, messages::REQUEST_TIMEOUT);
                if (answer) {
                    // A named request, not a temporary: g++ 12 destroys a temporary argument of a
                    // co_await expression twice.
                    const Request no_request;
                    co_await write_response(stream, no_request, std::move(*answer), false);
                    linger = ec == bhttp::error::header_limit;
                } else if (!expected_disconnect(ec) && !timed_out) {
                    warn_limited("read " + remote, "Lecture de requête interrompue : " + ec.message());
                }
                break;
            }
            Request req = make_request(head, remote);
            const auto& header = head.get();
            const bool upgrade = beast::websocket::is_upgrade(header);
            std::optional<Response> refusal;
            if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > kMaxHeaderFields) {
                refusal = Response::error(431, messages::TOO_MANY_HEADERS);
            } else if (req.target.size() > kMaxTargetLength) {
                refusal = Response::error(414, messages::TARGET_TOO_LONG);
            } else {
                refusal = policy.refusal(req, upgrade);
            }
            if (refusal) {
                co_await write_response(stream, req, std::move(*refusal), false);
                linger = true;
                break;
            }

            if (upgrade) {
                if (auto handler = router->websocket(req.path)) {
                    stream.expires_never();
                    bhttp::request<bhttp::empty_body> upgrade_request = head.release();
                    auto session = std::make_shared<WebSocketSession>(
                        stream.release_socket(), handler, remote, options.ws_queue_limit, options.ws_queue_bytes);
                    ws_sessions.insert(session);
                    co_await session->run(std::move(upgrade_request), std::move(buffer));
                    ws_sessions.erase(session);
                    co_return;
                }
            }

            bool keep_alive = header.keep_alive();
            const bool has_body = head.content_length().value_or(0) > 0 || head.chunked();
            // Only pages of allowed origins learn what the service answered.
            const bool cross_origin_allowed = req.header("origin") && policy.origin_allowed(*req.header("origin"));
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
                if (!body_consumed) {
                    keep_alive = false;
                    linger = true;
                }
                if (cross_origin_allowed) add_cors_headers(req, res);
            }
            const bool ok = co_await write_response(stream, req, std::move(res), keep_alive);
            if (!ok || !keep_alive) break;
        }
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (linger) co_await discard_input(*raw);
        stream.close();
    }

    // Reads and drops what the client is still sending after its answer, for a while, so that
    // the close does not reset the connection before the client has read the answer.
    asio::awaitable<void> discard_input(tcp::socket& socket) {
        ReadDeadline deadline(loop, kLingerTime, socket);
        std::vector<char> sink(16 * 1024);
        std::size_t total = 0;
        while (total < kLingerBytes) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
            if (ec) break;
            total += n;
        }
    }

    // Reads the body the route needs and runs the handler. nullopt: the connection is gone.
    asio::awaitable<std::optional<Response>> respond(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                      bhttp::request_parser<bhttp::empty_body>& head, Request& req,
                                                      const RouteMatch& match, bool has_body,
                                                      bool& body_consumed) {
        switch (match.kind) {
            case RouteMatch::Kind::not_found: co_return Response::error(404, messages::NOT_FOUND);
            case RouteMatch::Kind::method_not_allowed: {
                auto r = Response::error(405, messages::METHOD_NOT_ALLOWED);
                std::string allow;
                for (const auto& m : match.allowed) allow += (allow.empty() ? "" : ", ") + m;
                r.set_header("Allow", allow);
                co_return r;
            }
            case RouteMatch::Kind::static_file: {
                if (has_body) co_return Response::error(400, messages::UNEXPECTED_BODY);
                auto r = co_await asio::co_spawn(
                    files, [&]() -> asio::awaitable<Response> { co_return serve_static(*match.mount, match.rest); },
                    asio::use_awaitable);
                co_return r;
            }
            case RouteMatch::Kind::route: break;
        }
        const Route& route = *match.route;
        req.path_params = match.params;
        // The body's bytes count against the shared limit until the request is answered.
        std::uint64_t body_reserved = 0;
        struct ReleaseBody {
            std::uint64_t& in_flight;
            std::uint64_t& reserved;
            ~ReleaseBody() { in_flight -= reserved; }
        } release_body{body_bytes_in_flight, body_reserved};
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
            auto result = co_await read_multipart(stream, buffer, head, req, route.options.file_limit);
            if (!result) co_return std::nullopt;
            body_consumed = true;
            if (result->status != 0) co_return std::move(*result);
        } else if (has_body) {
            if (head.content_length().value_or(0) > options.body_limit)
                co_return Response::error(413, messages::BODY_TOO_LARGE);
            // Each body may be large; many slow ones at once must not add up past the limit. A
            // declared length counts at once (the parser reserves it), a chunked body as it grows.
            const auto fits = [&](std::uint64_t size) {
                if (size > body_reserved) {
                    body_bytes_in_flight += size - body_reserved;
                    body_reserved = size;
                }
                return body_bytes_in_flight <= options.body_memory_limit;
            };
            const auto busy = [] {
                warn_limited("busy", "Trop de corps de requête en cours de lecture : requête refusée");
                auto r = Response::error(503, messages::SERVER_BUSY);
                r.set_header("Retry-After", "1");
                return r;
            };
            if (!fits(head.content_length().value_or(0))) co_return busy();
            bhttp::request_parser<bhttp::string_body> body_parser(std::move(head));
            body_parser.body_limit(options.body_limit);
            stream.expires_never();
            while (!body_parser.is_done()) {
                ReadDeadline deadline(loop, options.idle_timeout, stream.socket());
                auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, body_parser, use_tuple);
                if (ec == bhttp::error::body_limit) co_return Response::error(413, messages::BODY_TOO_LARGE);
                if (ec && deadline.expired()) co_return Response::error(408, messages::REQUEST_TIMEOUT);
                if (ec) co_return std::nullopt;
                if (!fits(body_parser.get().body().size())) co_return busy();
            }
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
        const asio::any_io_executor runs_on =
            route.options.executor ? *route.options.executor : asio::any_io_executor(workers.get_executor());
        auto response = co_await asio::co_spawn(
            runs_on, [&]() -> asio::awaitable<Response> { co_return invoke(route, req); }, asio::use_awaitable);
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
                                                             Request& req, const std::optional<FileLimit>& file_limit) {
        auto boundary = multipart_boundary(req.header("content-type").value_or(""));
        if (!boundary) co_return Response::error(400, messages::multipart_without_boundary());
        bhttp::request_parser<bhttp::buffer_body> parser(std::move(head));
        parser.body_limit(boost::none);
        MultipartSpooler spooler(*boundary, options.temp_dir,
                                 file_limit ? std::optional<std::uint64_t>(file_limit->bytes) : std::nullopt);
        std::optional<Response> refusal;
        std::vector<char> chunk(64 * 1024);
        std::optional<std::string> failure;
        while (!parser.is_done()) {
            parser.get().body().data = chunk.data();
            parser.get().body().size = chunk.size();
            stream.expires_never();
            ReadDeadline deadline(loop, options.idle_timeout, stream.socket());
            auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
            if (ec == bhttp::error::need_buffer) ec = {};
            // Spooled parts are removed with the spooler.
            if (ec && deadline.expired()) co_return Response::error(408, messages::REQUEST_TIMEOUT);
            if (ec) co_return std::nullopt;
            const auto got = chunk.size() - parser.get().body().size;
            if (failure || got == 0) continue;
            try {
                // Writing to disk here is bounded by one chunk; the client cannot outrun it.
                spooler.feed(std::string_view(chunk.data(), got));
            } catch (const FileTooLarge& e) {
                // The route's own answer; what was spooled goes with the spooler, nothing more is written.
                failure = e.what();
                refusal = Response::error(400, file_limit->detail);
            } catch (const SpoolWriteError& e) {
                // Not the client's fault: told apart from a malformed body so that nobody sends it again
                // unchanged and hopes.
                failure = e.what();
                refusal = spool_failure_response(e);
            } catch (const std::exception& e) {
                failure = e.what();  // keep reading so the answer reaches the client
            }
        }
        if (!failure) {
            try {
                spooler.finish(req);
            } catch (const SpoolWriteError& e) {
                failure = e.what();
                refusal = spool_failure_response(e);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (failure) {
            warn_limited("multipart " + req.remote_address,
                         fmt::format("Envoi multipart refusé ({} {}) : {}", req.method, req.path, *failure));
            if (refusal) co_return std::move(*refusal);
            co_return Response::error(400, messages::invalid_multipart(*failure));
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
        // A browser that guessed a type from the bytes could run an uploaded file as a page or a
        // script of the service: every answer is taken for the type it names.
        out.set("X-Content-Type-Options", "nosniff");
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
            auto missing = Response::error(404, messages::FILE_MISSING_ON_DISK);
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
