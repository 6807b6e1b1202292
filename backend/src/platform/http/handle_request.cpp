/*
 * Turns an accepted request head into a response, or into nullopt when the exchange with the
 * client broke off. handle_request first answers what matches no handler, then runs the gate and
 * the path parameter check, reads the body, validates JSON and calls the handler through invoke.
 * The checks that need no body come first, so a refusal there does not wait for an upload. File
 * work and handlers not marked for the loop run on other executors, while the coroutine waits for
 * them without blocking the loop.
 */
#include "platform/http/handle_request.hpp"

#include "platform/http/body_reader.hpp"
#include "platform/http/http_messages.hpp"
#include "platform/http/multipart_reader.hpp"
#include "platform/http/server_log.hpp"
#include "platform/http/static_files.hpp"
#include "platform/http/validation.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>

namespace zorvel::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Turns exceptions into answers, so a handler's HttpError or std::exception does not escape into
// the coroutine. HttpError derives from std::exception, so its catch must stay first or its status
// would be lost to the 500.
Response invoke(const Route& route, Request& req) {
    try {
        return route.handler(req);
    } catch (const HttpError& e) {
        return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
    } catch (const std::exception& e) {
        // The exception's text goes to the log alone; the client gets a fixed message.
        server_log()->error("Erreur non gérée sur {} {} : {}", req.method, req.path, e.what());
        return Response::error(500, messages::INTERNAL_ERROR);
    }
}

}  // namespace

// body_consumed is set to true here but never to false, so the caller must pass it in as "no body
// announced". An early return then leaves it false while a body is still on the wire.
asio::awaitable<std::optional<Response>> handle_request(ServerState& server, boost::beast::tcp_stream& stream,
                                                        boost::beast::flat_buffer& buffer, HeadParser& head,
                                                        Request& req, const RouteMatch& match, bool has_body,
                                                        bool& body_consumed) {
    switch (match.kind) {
        case RouteMatch::Kind::not_found: co_return Response::error(404, messages::NOT_FOUND);
        case RouteMatch::Kind::method_not_allowed: {
            auto r = Response::error(405, messages::METHOD_NOT_ALLOWED);
            std::string allow;
            // Methods GET and POST give "GET, POST": the separator is empty for the first one.
            for (const auto& m : match.allowed) allow += (allow.empty() ? "" : ", ") + m;
            r.set_header("Allow", allow);
            co_return r;
        }
        case RouteMatch::Kind::static_file: {
            if (has_body) co_return Response::error(400, messages::UNEXPECTED_BODY);
            // Capturing by reference works because this coroutine, and so match, stays alive until
            // the spawned one has finished.
            auto r = co_await asio::co_spawn(
                server.files, [&]() -> asio::awaitable<Response> { co_return serve_static(*match.mount, match.rest); },
                asio::use_awaitable);
            co_return r;
        }
        case RouteMatch::Kind::route: break;
    }
    const Route& route = *match.route;
    if (server.options.gate) {
        if (auto refusal = server.options.gate(req, route)) co_return std::move(*refusal);
    }
    req.path_params = match.params;
    // The body's bytes count against the shared limit until the request is answered.
    BodyBudget::Share body_share(server.bodies);
    try {
        Router::check_params(route, req.path_params);
    } catch (const HttpError& e) {
        co_return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
    }

    // The client is holding its body back until told to go on. Answering only now, after the gate
    // and the parameter check, means a request refused by them is never invited to send it. The 11
    // is HTTP/1.1.
    if (has_body && head.get()[bhttp::field::expect] == "100-continue") {
        bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
        auto [ec, n] = co_await bhttp::async_write(stream, cont, use_tuple);
        if (ec) co_return std::nullopt;
    }

    if (route.options.body == BodyKind::multipart) {
        auto result = co_await read_multipart(stream, buffer, head, req, route.options.file_limit,
                                              server.options.temp_dir, server.options.idle_timeout);
        // Both readers share one convention: nullopt for a lost connection, status 0 for a body
        // read, any other status for an answer to send as it is.
        if (!result) co_return std::nullopt;
        body_consumed = true;
        if (result->status != 0) co_return std::move(*result);
    } else if (has_body) {
        auto result = co_await read_body(stream, buffer, head, req, body_share,
                                         {server.options.body_limit, server.options.idle_timeout});
        if (!result) co_return std::nullopt;
        if (result->status != 0) co_return std::move(*result);
        // Set after the status check, unlike the multipart branch: a refused plain body counts as
        // unread.
        body_consumed = true;
    }

    // Runs without a body too, so validate_body then gets an empty text.
    if (route.options.body == BodyKind::json) {
        try {
            req.json = validate_body(req.body, route.options.schema);
        } catch (const HttpError& e) {
            co_return Response::json(e.status(), ordered_json{{"detail", e.detail()}});
        }
    }

    if (route.options.run_on == RunOn::loop) co_return invoke(route, req);
    const asio::any_io_executor runs_on =
        route.options.executor ? *route.options.executor : asio::any_io_executor(server.workers.get_executor());
    auto response = co_await asio::co_spawn(
        runs_on, [&]() -> asio::awaitable<Response> { co_return invoke(route, req); }, asio::use_awaitable);
    // Spooled files the handler did not take over are deleted here, on the worker side of
    // the request's life, never on the loop.
    if (!req.files.empty()) {
        // Clearing the vector runs the SpooledFile destructors, which remove the files still
        // owned. It is awaited, so they have run before the answer is returned.
        co_await asio::co_spawn(
            server.files, [&]() -> asio::awaitable<void> { req.files.clear(); co_return; }, asio::use_awaitable);
    }
    co_return response;
}

}  // namespace zorvel::http
