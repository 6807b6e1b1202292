/*
 * Answers the access requests: a handler that changes stored state commits to the access database
 * first and then brings the in-memory registry in line, so that a failed write leaves the registry
 * as it was. Password checks and pairing each pass through their own throttle, which can stop a
 * request before the secret is looked at. Events go to the activity log in the library's database.
 * The answer for a throttled caller travels as an exception, which the route wrapper turns back
 * into a response.
 */
#include "access/access_routes.hpp"

#include "access/access_messages.hpp"
#include "access/access_store.hpp"
#include "access/credentials.hpp"
#include "access/password_rules.hpp"
#include "core/db/activity_log.hpp"
#include "platform/http/label_text.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

namespace zorvel::access {

namespace {

using http::ordered_json;
using http::Request;
using http::Response;

constexpr long SESSION_COOKIE_AGE = 30L * 24 * 3600;
// Browsers keep a cookie 400 days at most.
constexpr long DEVICE_COOKIE_AGE = 400L * 24 * 3600;

auto log() { return logging::get("zorvel.access"); }

/// Passwords are declared as any JSON value and read here: a refusal never repeats what was typed.
std::string password_member(const Request& req, const char* name) {
    const auto& body = *req.json;
    const auto it = body.find(name);
    // The type is tested before get_ref, which throws on a value that is not a string. An empty
    // password gets the same 400 as a missing one, so callers receive at least one character.
    if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw http::HttpError(400, std::string(messages::PASSWORD_MISSING));
    return it->get<std::string>();
}

http::BodySchema passwords(std::initializer_list<const char*> names) {
    http::BodySchema schema;
    for (const auto* name : names) schema.fields.push_back({.name = name, .type = http::FieldType::any});
    return schema;
}

/// Notes an event in the activity log of the library's database.
void note(const AccessContext& ctx, std::string_view event, std::string detail) {
    // This session is on another engine than the access state, so the entry is not part of that
    // transaction. Handlers that change stored state therefore note the event after their commit.
    db::Session session(ctx.library_engine);
    db::log_activity(session, event, std::move(detail));
}

// Resolving counts as a use and restarts the session's idle time. A request without a cookie
// header is resolved with an empty one and can still be a screen by its loopback address.
Resolved caller_of(const AccessContext& ctx, const Request& req) {
    return ctx.registry->resolve({req.header("cookie").value_or(""), is_loopback_address(req.remote_address)},
                                 ctx.now());
}

ordered_json access_state(const AccessContext& ctx, const std::optional<Role>& role) {
    const bool enabled = ctx.registry->enabled();
    // While off, everyone may do everything.
    const std::optional<Role> shown = enabled ? role : std::optional<Role>(Role::manager);
    return ordered_json{{"enabled", enabled},
                        {"role", shown ? ordered_json(role_name(*shown)) : ordered_json(nullptr)}};
}

void add_cookie(Response& res, std::string_view name, std::string_view value, long age) {
    res.headers.emplace_back("Set-Cookie", set_cookie(name, value, age));
}

/// The 429 of a caller held back, with its Retry-After: thrown, and answered by the route.
struct HeldBack {
    Response answer;
};

/// Holds back a caller who failed too often.
void hold_back(const AccessContext& ctx, AttemptThrottle& throttle, const Request& req) {
    const auto verdict = throttle.check(req.remote_address, ctx.now());
    if (verdict.allowed) return;
    log()->warn(messages::LOG_HELD_BACK, req.remote_address, verdict.locked ? "verrouillé" : "attente");
    if (verdict.locked) throw HeldBack{Response::error(429, messages::LOCKED_OUT)};
    HeldBack held{Response::error(429, fmt::format(fmt::runtime(messages::SLOW_DOWN), verdict.retry_after.count()))};
    held.answer.set_header("Retry-After", std::to_string(verdict.retry_after.count()));
    throw held;
}

/// Checks the password against the stored hash, counting a failure against the caller.
void check_password(const AccessContext& ctx, const Request& req, const std::string& password) {
    // Comes before the hash comparison, so a caller held back costs no hashing and learns nothing
    // about the password, even a right one.
    hold_back(ctx, *ctx.logins, req);
    db::Session session(ctx.access_engine);
    const auto config = read_access_config(session);
    if (!verify_password(config.password_hash, password)) {
        ctx.logins->failed(req.remote_address, ctx.now());
        log()->warn(messages::LOG_LOGIN_FAILED, req.remote_address);
        note(ctx, "access_login_failed", req.remote_address);
        throw http::HttpError(401, std::string(messages::WRONG_PASSWORD));
    }
    ctx.logins->succeeded(req.remote_address);
}

/// A new manager session for the caller, its cookie on the answer.
void open_session(const AccessContext& ctx, Response& res) {
    // The token itself goes only into the cookie; the file and the registry get its digest, which
    // is what resolve looks up. The session starts out confirmed, because insert_session and
    // add_session both put now in its confirmation time.
    const auto token = new_token();
    const auto digest = token_digest(token);
    const auto now = ctx.now();
    db::Session session(ctx.access_engine);
    const auto id = insert_session(session, digest, now);
    session.commit();
    ctx.registry->add_session(id, digest, now);
    add_cookie(res, SESSION_COOKIE, token, SESSION_COOKIE_AGE);
}

void refuse_weak(const std::string& password) {
    if (const auto refusal = password_refusal(password)) throw http::HttpError(400, *refusal);
}

// Missing, non-string and blank members all come back empty, so callers test one case. Only spaces
// and tabs are trimmed: for two spaces, Hall A and one space, first is 2 and last is 7, so substr
// takes 6 characters.
std::string text_member(const Request& req, const char* name) {
    const auto it = req.json->find(name);
    if (it == req.json->end() || !it->is_string()) return {};
    auto text = http::bounded_label(it->get<std::string>());
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Refused while access is on, since this path asks for no current password and would replace the
// stored one. The inner block closes its database session before open_session opens another on the
// same engine.
Response enable(const AccessContext& ctx, Request& req) {
    if (ctx.registry->enabled()) throw http::HttpError(409, std::string(messages::ALREADY_ENABLED));
    const auto password = password_member(req, "password");
    refuse_weak(password);
    const auto hash = hash_password(password, ctx.hash_cost);
    {
        db::Session session(ctx.access_engine);
        write_access_config(session, {true, hash});
        session.commit();
    }
    ctx.registry->set_enabled(true);
    // Built after set_enabled, since access_state reads the flag and would otherwise answer that
    // access is off.
    auto res = Response::json(access_state(ctx, Role::manager));
    open_session(ctx, res);
    log()->info(messages::LOG_ENABLED, req.remote_address);
    note(ctx, "access_enabled", req.remote_address);
    return res;
}

Response disable(const AccessContext& ctx, Request& req) {
    check_password(ctx, req, password_member(req, "password"));
    {
        // The emptied hash and the deleted sessions are committed together. Paired devices stay in
        // the file and the registry, so they are known again if access is turned back on.
        db::Session session(ctx.access_engine);
        write_access_config(session, {false, ""});
        delete_all_sessions(session);
        session.commit();
    }
    ctx.registry->set_enabled(false);
    ctx.registry->remove_all_sessions();
    log()->info(messages::LOG_DISABLED, req.remote_address);
    note(ctx, "access_disabled", req.remote_address);
    // The registry is off by now, so the empty role passed here is answered as manager. Age 0
    // makes the browser drop the cookie.
    auto res = Response::json(access_state(ctx, std::nullopt));
    add_cookie(res, SESSION_COOKIE, "", 0);
    return res;
}

Response login(const AccessContext& ctx, Request& req) {
    if (!ctx.registry->enabled()) throw http::HttpError(409, std::string(messages::NOT_ENABLED));
    check_password(ctx, req, password_member(req, "password"));
    auto res = Response::json(access_state(ctx, Role::manager));
    open_session(ctx, res);
    note(ctx, "access_login", req.remote_address);
    return res;
}

Response logout(const AccessContext& ctx, Request& req) {
    const auto caller = caller_of(ctx, req);
    if (caller.session_id) {
        db::Session session(ctx.access_engine);
        delete_session(session, *caller.session_id);
        session.commit();
        ctx.registry->remove_session(*caller.session_id);
        note(ctx, "access_logout", req.remote_address);
    }
    // The caller is resolved again because the session has left the registry: what remains is the
    // role of a device cookie, that of the machine's own screen, or none.
    auto res = Response::json(access_state(ctx, caller_of(ctx, req).caller.role));
    add_cookie(res, SESSION_COOKIE, "", 0);
    return res;
}

Response confirm(const AccessContext& ctx, Request& req) {
    check_password(ctx, req, password_member(req, "password"));
    const auto caller = caller_of(ctx, req);
    // A caller without a session has nothing to mark: the password is still checked, and the
    // answer is the role they already had. With a session, the five-minute window starts at the
    // same now in the file and the registry.
    if (caller.session_id) {
        const auto now = ctx.now();
        db::Session session(ctx.access_engine);
        confirm_session(session, *caller.session_id, now);
        session.commit();
        ctx.registry->confirm_session(*caller.session_id, now);
    }
    return Response::json(access_state(ctx, caller.caller.role));
}

Response change_password(const AccessContext& ctx, Request& req) {
    check_password(ctx, req, password_member(req, "current_password"));
    const auto password = password_member(req, "password");
    refuse_weak(password);
    const auto hash = hash_password(password, ctx.hash_cost);
    const auto caller = caller_of(ctx, req);
    {
        db::Session session(ctx.access_engine);
        write_access_config(session, {true, hash});
        // Whoever knew the old password is logged out, but the one who changed it.
        for (const auto& s : list_sessions(session)) {
            // This compares an id with an optional. With sessions 3, 5 and 8 and caller 5,
            // sessions 3 and 8 go; a caller without a session differs from every id, so all of
            // them go.
            if (s.id != caller.session_id) delete_session(session, s.id);
        }
        session.commit();
        // Loading the committed rows again drops the deleted sessions from the registry in one
        // step.
        ctx.registry->load(read_access_config(session), list_sessions(session), list_devices(session), ctx.now());
    }
    note(ctx, "access_password_changed", req.remote_address);
    return Response::json(access_state(ctx, caller.caller.role));
}

std::string shown_time(db::Instant at) { return db::iso_utc_z(db::format_stored_time(at)); }

Response create_pairing_code(const AccessContext& ctx, Request& req) {
    const auto role = find_role(text_member(req, "role"));
    // A pairing code cannot carry the manager role, which is reached through a password session.
    if (!role || *role == Role::manager) throw http::HttpError(400, std::string(messages::BAD_PAIRING_ROLE));
    auto name = text_member(req, "name");
    if (name.empty()) name = std::string(*role == Role::coach ? messages::DEFAULT_PHONE_NAME : messages::DEFAULT_SCREEN_NAME);
    const auto now = ctx.now();
    const auto code = ctx.codes->create(*role, name, now);
    // Read back to learn the expiry that create gave the code, with the same now so that no time
    // passes between the two calls.
    const auto offer = ctx.codes->find(code, now);
    return Response::json(ordered_json{
        {"code", code}, {"expires_at", shown_time(offer->expires_at)}, {"role", role_name(*role)}, {"name", name}});
}

Response pair(const AccessContext& ctx, Request& req) {
    // Failures count in the pairing throttle, apart from the login one, so wrong codes do not hold
    // back a password login from the same address.
    hold_back(ctx, *ctx.pairings, req);
    const auto offer = ctx.codes->redeem(text_member(req, "code"), ctx.now());
    if (!offer) {
        ctx.pairings->failed(req.remote_address, ctx.now());
        log()->warn(messages::LOG_PAIRING_FAILED, req.remote_address);
        note(ctx, "access_pairing_failed", req.remote_address);
        throw http::HttpError(401, std::string(messages::BAD_CODE));
    }
    ctx.pairings->succeeded(req.remote_address);
    auto name = text_member(req, "name");
    // A name sent by the device wins over the one given with the code; the role comes from the
    // offer alone, never from the request.
    if (name.empty()) name = offer->name;
    const auto token = new_token();
    const auto digest = token_digest(token);
    const auto now = ctx.now();
    db::Session session(ctx.access_engine);
    const auto id = insert_device(session, offer->role, name, digest, now);
    session.commit();
    ctx.registry->add_device(id, offer->role, digest, now);
    note(ctx, "access_device_paired", fmt::format("{} ({}, {})", name, role_name(offer->role), req.remote_address));
    auto res = Response::json(access_state(ctx, offer->role));
    add_cookie(res, DEVICE_COOKIE, token, DEVICE_COOKIE_AGE);
    return res;
}

Response devices(const AccessContext& ctx, Request&) {
    db::Session session(ctx.access_engine);
    auto list = ordered_json::array();
    for (const auto& d : list_devices(session)) {
        list.push_back(ordered_json{{"id", d.id},
                                    {"role", role_name(d.role)},
                                    {"name", d.name},
                                    {"created_at", shown_time(d.created_at)},
                                    {"last_used_at", shown_time(d.last_used_at)}});
    }
    return Response::json(list);
}

Response revoke(const AccessContext& ctx, Request& req) {
    const auto id = req.path_int("device_id");
    db::Session session(ctx.access_engine);
    std::string name;
    // The name is read before the delete because the log needs it afterwards. It stays empty for a
    // device that list_devices leaves out for its role, though delete_device can still remove such
    // a row.
    for (const auto& d : list_devices(session)) {
        if (d.id == id) name = d.name;
    }
    if (!delete_device(session, id)) throw http::HttpError(404, std::string(messages::DEVICE_NOT_FOUND));
    session.commit();
    ctx.registry->remove_device(id);
    note(ctx, "access_device_revoked", name);
    return Response::json(ordered_json{{"message", messages::DEVICE_REVOKED}});
}

Response unlock(const AccessContext& ctx, Request& req) {
    ctx.logins->lift();
    ctx.pairings->lift();
    note(ctx, "access_unlocked", req.remote_address);
    return Response::json(ordered_json{{"message", messages::UNLOCKED}});
}

}  // namespace

void add_access_routes(http::RouteGroup& group, std::shared_ptr<const AccessContext> context) {
    using Operation = Response (*)(const AccessContext&, Request&);
    // Each handler captures the shared pointer by value, which keeps the context alive as long as
    // the handler itself. HeldBack is caught by non-const reference so that its answer can be
    // moved out; an HttpError is not caught here and passes on to whoever called the handler.
    const auto route = [context](Operation op) {
        return [context, op](Request& req) {
            try {
                return op(*context, req);
            } catch (HeldBack& held) {
                return std::move(held.answer);
            }
        };
    };
    const auto json = [](http::BodySchema schema = {}) {
        return http::RouteOptions{.body = http::BodyKind::json, .schema = std::move(schema)};
    };
    group.get("/api/access", [context](Request& req) {
        return Response::json(access_state(*context, caller_of(*context, req).caller.role));
    });
    group.post("/api/access/enable", route(enable), json(passwords({"password"})));
    group.post("/api/access/disable", route(disable), json(passwords({"password"})));
    group.post("/api/access/login", route(login), json(passwords({"password"})));
    group.post("/api/access/logout", route(logout));
    group.post("/api/access/confirm", route(confirm), json(passwords({"password"})));
    group.put("/api/access/password", route(change_password), json(passwords({"current_password", "password"})));
    // No fields are declared for this route or for pairing, so text_member does the type check and
    // turns a bad member into an empty text.
    group.post("/api/access/pairing-codes", route(create_pairing_code), json());
    group.post("/api/access/pair", route(pair), json());
    group.get("/api/access/devices", route(devices));
    group.del("/api/access/devices/{device_id:int}", route(revoke));
    group.post("/api/access/unlock", route(unlock));
}

}  // namespace zorvel::access
