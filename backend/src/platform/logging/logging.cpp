/*
 * Keeps one registry, built on first use, from which get() hands out loggers by name and through
 * which configure_file() and close_file() swap the file output. All three hold its mutex, so
 * lookups and swaps never interleave.
 */
#include "platform/logging/logging.hpp"

#include "platform/logging/line_formatter.hpp"
#include "platform/logging/rotating_file_sink.hpp"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <string>

namespace zorvel::logging {
namespace {

// Every logger writes to this one distributing sink, so adding the file output later reaches
// loggers created before it.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs;
    // The file sink also held by `outputs`, remembered here so that it can be removed later; null
    // while there is none.
    std::shared_ptr<spdlog::sinks::sink> file;
    // The transparent std::less<> lets get() search with a string_view without building a string.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

    Registry() : outputs(std::make_shared<spdlog::sinks::dist_sink_mt>()) {
        auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        err->set_formatter(std::make_unique<LineFormatter>());
        outputs->add_sink(err);
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view component) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.loggers.find(component); it != r.loggers.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(component), r.outputs);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    r.loggers.emplace(std::string(component), logger);
    return logger;
}

void configure_file(const std::filesystem::path& path, FileOptions options) {
    // Opened before the lock and before the old sink is removed: if this throws, the current
    // output stays in place.
    auto sink = std::make_shared<RotatingFileSink>(path, options.max_bytes, options.backups);
    sink->set_formatter(std::make_unique<LineFormatter>());
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.file) r.outputs->remove_sink(r.file);
    r.file = sink;
    r.outputs->add_sink(sink);
}

void close_file() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.file) r.outputs->remove_sink(r.file);
    // The sink closes its file when destroyed, so this reference must go too.
    r.file.reset();
}

}  // namespace zorvel::logging
