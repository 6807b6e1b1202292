/*
 * Answers the settings requests, each handler working from the shared AdminContext and a database
 * session of its own where it needs one. Changes follow one path: check the input, write to the
 * table, commit, then touch live state and tell the screens, so that a refused request or a failed
 * write announces nothing. The storage and system gauges read the machine and leave the table
 * alone. Validation and the shape of the settings answer come from the settings_values functions.
 */
#include "admin/settings_routes.hpp"

#include "admin/admin_messages.hpp"
#include "admin/logo_image.hpp"
#include "admin/settings_values.hpp"
#include "admin/system_gauges.hpp"
#include "core/db/activity_log.hpp"
#include "core/db/settings_table.hpp"
#include "core/playback/channel.hpp"
#include "platform/logging/logging.hpp"
#include "live/display_output.hpp"
#include "live/playback_state.hpp"
#include "platform/http/validation.hpp"

#include <fmt/format.h>

#include <thread>

namespace zorvel::admin {

namespace fs = std::filesystem;
using http::Request;
using http::Response;
using nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.settings"); }

constexpr std::chrono::milliseconds CPU_SAMPLE_WINDOW{100};

// One entry per cinema channel, keyed by channel name; both the GET and the PUT on display outputs
// answer with it.
ordered_json display_outputs(db::Session& session) {
    ordered_json j;
    for (const auto channel : core::CINEMA_CHANNELS) {
        const auto name = core::channel_name(channel);
        j[std::string(name)] = live::get_display_output_value(session, name);
    }
    return j;
}

/// What a stop ends, for the activity log: none when nothing is loaded; otherwise the first
/// non-empty title among the current video, background and audio course.
ordered_json logo_answer(bool has_logo) {
    return {{"has_custom_logo", has_logo}, {"active_logo", has_logo ? "custom" : "default"}};
}

void broadcast_logo(const AdminContext& context, bool has_logo) {
    ordered_json message{{"event", "settings_change"}};
    // Merges the two logo fields beside "event", so the screens receive one flat object.
    message.update(logo_answer(has_logo));
    context.broadcast_later(std::move(message));
}

Response update_settings(const AdminContext& context, Request& req) {
    std::error_code ec;
    // Checks the whole body before the first write: one bad value refuses the request and the good
    // ones beside it are not stored. The logo's presence is passed in because "custom" is refused
    // without a file.
    const auto writes = validate_settings_update(*req.json, context.settings,
                                                 fs::exists(logo_path(context.settings), ec));
    db::Session session(context.engine);
    ordered_json accepted = ordered_json::object();
    for (const auto& write : writes) {
        db::write_setting(session, write.key, write.stored);
        accepted[write.key] = req.json->at(write.key);
    }
    session.commit();
    // After the commit: a failed write must not leave the live value ahead of the table.
    for (const auto& write : writes) {
        // `live` is null for a setting with no running counterpart, such as the theme; that one is
        // just stored.
        if (write.live) write.live->store(write.number);
    }
    log()->info(messages::SETTINGS_UPDATED, accepted.dump());
    // Built after the live values are stored, because settings_object reads the numbers from them
    // and would otherwise answer with the old ones.
    auto answer = settings_object(session, context);
    // A change of numbers alone sends nothing to the screens. The values sent come from the
    // answer, so they include the fallbacks that appearance applies.
    if (changes_appearance(writes)) {
        ordered_json message{{"event", "settings_change"}};
        for (const char* key : {"theme", "language", "intro_animation_enabled", "has_custom_logo", "active_logo"})
            message[key] = answer[key];
        context.broadcast_later(std::move(message));
    }
    return Response::json(answer);
}

Response get_storage(const AdminContext& context) {
    // The path measured is also the one returned, so the reader can tell which place the figures
    // describe.
    const auto measured = nearest_existing(context.settings.media_dir);
    VolumeUsage usage;
    try {
        usage = volume_usage(measured);
    } catch (const std::exception& e) {
        throw http::HttpError(500, fmt::format(messages::DISK_UNREADABLE, e.what()));
    }
    std::uint64_t app_bytes = 0;
    // Adds up the files in the counted directories, while used_bytes covers the whole volume,
    // whoever filled it.
    for (const auto& dir : counted_directories(context.settings)) app_bytes += tree_size(dir);
    // A volume that reports a size of 0 gives 0.0 instead of a division by zero; 250 bytes used of
    // 1000 give 25.0.
    const double percent =
        usage.total_bytes ? one_decimal(100.0 * static_cast<double>(usage.used_bytes) / static_cast<double>(usage.total_bytes))
                          : 0.0;
    return Response::json(ordered_json{{"total_bytes", usage.total_bytes},
                                       {"used_bytes", usage.used_bytes},
                                       {"free_bytes", usage.free_bytes},
                                       {"used_percent", percent},
                                       {"app_bytes", app_bytes},
                                       {"path", measured.string()}});
}

Response get_system_usage() {
    try {
        // A load figure needs an interval: two readings a short window apart (on a worker thread).
        const auto before = read_cpu_times();
        std::this_thread::sleep_for(CPU_SAMPLE_WINDOW);
        const auto after = read_cpu_times();
        const auto memory = read_memory();
        // The sizes are unsigned, so a plain subtraction would wrap to a huge number if more were
        // available than the total. With the minimum, a total of 8 and 9 available give 0 used.
        const auto used = memory.total_bytes - std::min(memory.available_bytes, memory.total_bytes);
        const double percent =
            memory.total_bytes ? one_decimal(100.0 * static_cast<double>(used) / static_cast<double>(memory.total_bytes)) : 0.0;
        return Response::json(ordered_json{{"cpu_percent", cpu_percent(before, after)},
                                           {"memory_total_bytes", memory.total_bytes},
                                           {"memory_used_bytes", used},
                                           {"memory_percent", percent}});
    } catch (const std::exception& e) {
        throw http::HttpError(500, fmt::format(messages::SYSTEM_UNREADABLE, e.what()));
    }
}

// The image is stored before the setting is written, so a rejected file leaves "active_logo" as it
// was.
Response upload_logo(const AdminContext& context, Request& req) {
    auto* part = req.file("file");
    if (!part) throw http::ValidationError({{"missing", {"body", "file"}, "Field required", nullptr}});
    try {
        store_logo(part->path(), logo_path(context.settings));
    } catch (const LogoError& e) {
        // The precise reason goes to the log; the client gets a fixed message.
        log()->warn(messages::LOGO_REJECTED, e.what());
        throw http::HttpError(400, std::string(messages::LOGO_UNREADABLE));
    }
    db::Session session(context.engine);
    db::write_setting(session, "active_logo", "custom");
    session.commit();
    log()->info("{}", messages::LOGO_ACTIVATED);
    broadcast_logo(context, true);
    return Response::json(logo_answer(true));
}

Response delete_logo(const AdminContext& context) {
    std::error_code ec;
    // A missing file does not set `ec`, so deleting the logo twice succeeds. A real failure is
    // logged and the setting still returns to "default".
    fs::remove(logo_path(context.settings), ec);
    if (ec) log()->warn("Suppression du logo impossible : {}", ec.message());
    db::Session session(context.engine);
    db::update_setting(session, "active_logo", "default");
    session.commit();
    log()->info("{}", messages::LOGO_DELETED);
    broadcast_logo(context, false);
    return Response::json(logo_answer(false));
}

Response set_display_output(const AdminContext& context, Request& req) {
    const auto channel = req.json->at("channel").get<std::string>();
    const auto output = req.json->at("output").get<std::string>();
    const auto screen = core::find_channel(channel);
    // An unknown name gives no channel. Radio is a known channel but has no choice of output, so
    // it is refused with the same message.
    if (!screen || *screen == core::Channel::radio) throw http::HttpError(400, std::string(messages::BAD_CHANNEL));
    if (output != "kiosk" && output != "cinema") throw http::HttpError(400, std::string(messages::BAD_OUTPUT));
    db::Session session(context.engine);
    // The key is built from the name in the request, which the channel check above has limited to
    // known channels: "display_output_" followed by that name.
    db::write_setting(session, "display_output_" + channel, output);
    session.commit();
    if (output == "cinema") {
        // The screen now runs its own self-service page: whatever the remote had started ends.
        const auto ended = context.on_loop([&] { return context.stop_channel(*screen); });
        if (ended) db::log_activity(session, "playback_stopped", *ended);
    }
    context.broadcast_later({{"event", "display_output"}, {"channel", channel}, {"output", output}});
    log()->info(messages::OUTPUT_SWITCHED, channel, output);
    return Response::json(display_outputs(session));
}

}  // namespace

// Each lambda that needs the context holds its own shared_ptr to it, so it lives as long as the
// routes do.
void add_settings_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context) {
    group.get("/api/settings", [context](Request&) {
        db::Session session(context->engine);
        return Response::json(settings_object(session, *context));
    });
    // The schema settles the JSON types beforehand; validate_settings_update then checks what the
    // values mean.
    group.put("/api/settings", [context](Request& req) { return update_settings(*context, req); },
              {.body = http::BodyKind::json, .schema = settings_update_schema()});
    group.get("/api/settings/storage", [context](Request&) { return get_storage(*context); });
    group.get("/api/settings/system", [](Request&) { return get_system_usage(); });
    // Runs on the image lane instead of the default executor, and a file above LOGO_MAX_BYTES,
    // 10485760 bytes, is refused with the message given here.
    group.post("/api/settings/logo", [context](Request& req) { return upload_logo(*context, req); },
               {.executor = context->image_lane,
                .body = http::BodyKind::multipart,
                .file_limit = http::FileLimit{LOGO_MAX_BYTES, std::string(messages::LOGO_TOO_LARGE)}});
    group.del("/api/settings/logo", [context](Request&) { return delete_logo(*context); });
    group.get("/api/settings/display-output", [context](Request&) {
        db::Session session(context->engine);
        return Response::json(display_outputs(session));
    });
    // Both fields are required, not null and strings, which lets the handler read them without
    // testing for their presence or type.
    group.put("/api/settings/display-output", [context](Request& req) { return set_display_output(*context, req); },
              {.body = http::BodyKind::json,
               .schema = {{{.name = "channel", .type = http::FieldType::string, .required = true, .nullable = false},
                           {.name = "output", .type = http::FieldType::string, .required = true, .nullable = false}}}});
}

}  // namespace zorvel::admin
