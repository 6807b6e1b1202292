// Live playback figures over /ws/playback of the real service:
//  1. command round trip: a remote seeks with a client_ts; time until the echo reaches the sender
//     and the last of N other clients (N = 10, 100, 500), one command in flight at a time;
//  2. fan-out cost: 200 clients while a kiosk on each channel reports its position 10 times a
//     second (the service then broadcasts position ticks): service CPU and resident memory;
//  3. slow client: one of 100 clients stops reading while a remote keeps commanding; latency of
//     the 99 others before and after, and when the service drops the slow one;
//  4. side by side with a plain Node `ws` broadcast server (node-ws from Debian or npm's ws): a
//     `volume` command echoed to 500 clients, one round in flight; server CPU per round and the
//     time until the last listener has it.
//
// Needs port 8000 free. Usage: bench_playback [SECONDS [PHASE...]]: SECONDS of each measured phase
// (default 10); PHASE among round-trip, fan-out, slow-client, side-by-side (default: all four), so
// that one phase can run alone under a profiler.
#include "bench_common.hpp"
#include "bench_service.hpp"
#include "ws_fleet.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zorvel::bench;

namespace {

constexpr const char* kPath = "/ws/playback";

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// The client_ts a message echoes, or -1.
long long echoed_ts(std::string_view text) {
    const auto at = text.rfind("\"client_ts\":");
    if (at == std::string_view::npos) return -1;
    return std::strtoll(text.data() + at + 12, nullptr, 10);
}

std::string seek_command(const char* channel, double position, long long ts) {
    return std::string(R"({"command":"seek","params":{"channel":")") + channel +
           R"(","position_seconds":)" + std::to_string(position) + R"(,"client_ts":)" + std::to_string(ts) + "}}";
}

std::string command(const char* name, const char* channel, const std::string& extra, long long ts) {
    return std::string(R"({"command":")") + name + R"(","params":{"channel":")" + channel + "\"" + extra +
           R"(,"client_ts":)" + std::to_string(ts) + "}}";
}

/// Polls until `done` holds or `seconds` pass; true when it held.
template <typename Done>
bool poll_until(WsFleet& fleet, double seconds, const WsFleet::Handler& handler, Done done) {
    const auto start = Clock::now();
    while (!done()) {
        if (seconds_since(start) > seconds) return false;
        fleet.poll(5, handler);
    }
    return true;
}

/// Opens `count` clients and waits for each to have received its opening messages.
void open_clients(WsFleet& fleet, std::size_t count, int receive_buffer = 0) {
    const std::size_t first = fleet.size();
    for (std::size_t i = 0; i < count; ++i) fleet.connect(kServicePort, kPath, receive_buffer);
    std::map<std::size_t, int> seen;
    const auto handler = [&](std::size_t client, std::string_view, Clock::time_point) { ++seen[client]; };
    // boot_id then a sync for cable, network and radio.
    const bool ready = poll_until(fleet, 30, handler, [&] {
        for (std::size_t i = first; i < fleet.size(); ++i)
            if (seen[i] < 4) return false;
        return true;
    });
    if (!ready) throw std::runtime_error("clients did not receive their opening messages");
}

/// Sends a command carrying `ts` and waits until every client in the fleet has its echo.
void command_and_wait(WsFleet& fleet, std::size_t sender, const std::string& text, long long ts) {
    std::size_t got = 0;
    fleet.send(sender, text);
    const bool done = poll_until(
        fleet, 10, [&](std::size_t, std::string_view m, Clock::time_point) { got += echoed_ts(m) == ts; },
        [&] { return got == fleet.size(); });
    if (!done) throw std::runtime_error("a command was not echoed to every client: " + text);
}

void round_trip(std::size_t others, int rounds) {
    WsFleet fleet;
    open_clients(fleet, others + 1);
    const std::size_t sender = 0;
    command_and_wait(fleet, sender, command("load", "cable", R"(,"video_id":1)", 1'000'000), 1'000'000);

    std::vector<double> to_sender, to_last;
    int lost = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::optional<Clock::time_point> at_sender;
        std::size_t others_seen = 0;
        Clock::time_point last{};
        const auto handler = [&](std::size_t client, std::string_view text, Clock::time_point at) {
            if (echoed_ts(text) != round) return;
            if (client == sender) {
                at_sender = at;
            } else {
                ++others_seen;
                last = std::max(last, at);
            }
        };
        const auto sent = Clock::now();
        fleet.send(sender, seek_command("cable", round % 600, round));
        if (!poll_until(fleet, 5, handler, [&] { return at_sender && others_seen == others; })) {
            ++lost;
            continue;
        }
        to_sender.push_back(ms_between(sent, *at_sender));
        to_last.push_back(ms_between(sent, last));
    }
    std::printf("  N = %3zu: echo to sender median %.2f ms, p99 %.2f ms; to the last of %zu others median %.2f ms, "
                "p99 %.2f ms (%d rounds, %d lost)\n",
                others, percentile(to_sender, 0.5), percentile(to_sender, 0.99), others, percentile(to_last, 0.5),
                percentile(to_last, 0.99), rounds, lost);
}

void fan_out(const ServiceProcess& service, double seconds) {
    constexpr std::size_t kClients = 200;
    WsFleet fleet;
    open_clients(fleet, kClients);
    const std::size_t remote = 0;
    const std::size_t kiosk_cable = fleet.connect(kServicePort, kPath);
    const std::size_t kiosk_network = fleet.connect(kServicePort, kPath);
    fleet.send(kiosk_cable, R"({"command":"identify","params":{"role":"kiosk","channel":"cable","client_id":"bench-cable"}})");
    fleet.send(kiosk_network,
               R"({"command":"identify","params":{"role":"kiosk","channel":"network","client_id":"bench-network"}})");
    for (const char* channel : {"cable", "network"}) {
        fleet.send(remote, command("load", channel, R"(,"video_id":1)", 1));
        fleet.send(remote, command("play", channel, "", 2));
    }
    std::uint64_t frames = 0;
    const auto count = [&](std::size_t, std::string_view, Clock::time_point) { ++frames; };

    const auto measure = [&](const char* label, bool reporting) {
        // Let the answers to the set-up commands and any earlier ticks pass first.
        for (const auto settle = Clock::now(); seconds_since(settle) < 1;) fleet.poll(10, count);
        frames = 0;
        const double cpu_before = process_cpu_seconds(service.pid());
        const auto start = Clock::now();
        auto next_report = start;
        double position = 0;
        while (seconds_since(start) < seconds) {
            if (reporting && Clock::now() >= next_report) {
                position += 0.1;
                const std::string report = R"({"command":"report_position","params":{"position_seconds":)" +
                                           std::to_string(position) + "}}";
                fleet.send(kiosk_cable, report);
                fleet.send(kiosk_network, report);
                next_report += std::chrono::milliseconds(100);
            }
            fleet.poll(10, count);
        }
        const double wall = seconds_since(start);
        const double cpu = process_cpu_seconds(service.pid()) - cpu_before;
        const auto memory = process_memory(service.pid());
        std::printf("  %-34s service CPU %.1f %% of one core, %.0f frames/s received by the clients, "
                    "resident %.1f MiB\n",
                    label, 100.0 * cpu / wall, static_cast<double>(frames) / wall, memory.rss_kib / 1024.0);
    };
    measure("200 clients, no kiosk reports:", false);
    measure("200 clients, 2 kiosks at 10/s:", true);
}

bool log_mentions(const ServiceProcess& service, const std::string& needle) {
    std::ifstream in(service.technical_log());
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(needle) != std::string::npos;
}

void slow_client(const ServiceProcess& service, double seconds) {
    constexpr int kRatePerSecond = 200;
    WsFleet fleet;
    open_clients(fleet, 100);
    const std::size_t sender = 0;
    const std::size_t slow = fleet.size();
    open_clients(fleet, 1, 4096);
    command_and_wait(fleet, sender, command("load", "cable", R"(,"video_id":1)", 1'000'000), 1'000'000);

    std::vector<Clock::time_point> sent_at;
    std::vector<double>* samples = nullptr;
    std::size_t slow_received = 0;
    const auto handler = [&](std::size_t client, std::string_view text, Clock::time_point at) {
        const auto ts = echoed_ts(text);
        if (ts < 0 || ts >= static_cast<long long>(sent_at.size())) return;
        if (client == slow) {
            ++slow_received;
        } else if (client != sender && samples) {
            samples->push_back(ms_between(sent_at[ts], at));
        }
    };
    // Commands at a steady rate until `stop` says so; returns the seconds it ran.
    const auto drive = [&](double limit, auto stop) {
        const auto start = Clock::now();
        auto next = start;
        while (seconds_since(start) < limit && !stop()) {
            if (Clock::now() >= next) {
                sent_at.push_back(Clock::now());
                fleet.send(sender, seek_command("cable", sent_at.size() % 600, sent_at.size() - 1));
                next += std::chrono::microseconds(1'000'000 / kRatePerSecond);
            }
            fleet.poll(1, handler);
        }
        return seconds_since(start);
    };
    const auto never = [] { return false; };

    std::vector<double> before, during, after;
    samples = &before;
    drive(seconds, never);
    fleet.set_reading(slow, false);
    samples = &during;
    const std::size_t stopped_at = sent_at.size();
    const double until_drop = drive(120, [&] { return log_mentions(service, "trop lent"); });
    const bool dropped = log_mentions(service, "trop lent");
    const std::size_t commands_until_drop = sent_at.size() - stopped_at;
    samples = &after;
    drive(seconds, never);
    samples = nullptr;

    fleet.set_reading(slow, true);
    poll_until(fleet, 10, handler, [&] { return !fleet.open(slow); });
    std::printf("  %d commands/s to 99 readers, per-message latency while all read:   median %.2f ms, p99 %.2f ms\n",
                kRatePerSecond, percentile(before, 0.5), percentile(before, 0.99));
    std::printf("  %-70s median %.2f ms, p99 %.2f ms\n", "  while one client does not read (until it is dropped):",
                percentile(during, 0.5), percentile(during, 0.99));
    std::printf("  %-70s median %.2f ms, p99 %.2f ms\n", "  after it was dropped:", percentile(after, 0.5),
                percentile(after, 0.99));
    std::printf("  slow client %s after %.1f s (%zu commands); it received %zu of %zu messages; connection %s\n",
                dropped ? "dropped by the service" : "NOT dropped", until_drop, commands_until_drop, slow_received,
                sent_at.size(), fleet.open(slow) ? "still open" : "closed");
}

/// The first executable of that name in PATH; empty when there is none.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

struct EchoFigures {
    double cpu_ms_per_round = 0;
    double system_ms_per_round = 0;  // of which in the kernel (the sends themselves)
    double last_p50 = 0;
    double last_p99 = 0;
    int lost = 0;
};

/// `rounds` commands from client 0, one in flight: each must reach all `clients` (sender included)
/// before the next goes. `opening` is how many messages each client gets when it connects.
EchoFigures echo_rounds(std::uint16_t port, const char* path, pid_t server, std::size_t clients, int rounds,
                        int opening) {
    WsFleet fleet;
    std::map<std::size_t, int> seen;
    for (std::size_t i = 0; i < clients; ++i) fleet.connect(port, path);
    const auto count_opening = [&](std::size_t client, std::string_view, Clock::time_point) { ++seen[client]; };
    if (!poll_until(fleet, 30, count_opening, [&] {
            for (std::size_t i = 0; i < clients; ++i)
                if (seen[i] < opening) return false;
            return true;
        }))
        throw std::runtime_error("clients did not receive their opening messages");

    EchoFigures figures;
    std::vector<double> last_times;
    CpuTimes cpu_before;
    constexpr int kWarmUp = 20;
    for (int round = 1; round <= kWarmUp + rounds; ++round) {
        if (round == kWarmUp + 1) cpu_before = process_cpu_times(server);
        std::size_t got = 0;
        Clock::time_point last{};
        const auto handler = [&](std::size_t, std::string_view text, Clock::time_point at) {
            if (echoed_ts(text) != round) return;
            ++got;
            last = std::max(last, at);
        };
        const auto sent = Clock::now();
        fleet.send(0, command("volume", "cable", ",\"volume\":" + std::to_string(round % 100), round));
        if (!poll_until(fleet, 5, handler, [&] { return got == clients; })) {
            ++figures.lost;
            continue;
        }
        if (round > kWarmUp) last_times.push_back(ms_between(sent, last));
    }
    const auto cpu_after = process_cpu_times(server);
    figures.cpu_ms_per_round = (cpu_after.total() - cpu_before.total()) * 1000.0 / rounds;
    figures.system_ms_per_round = (cpu_after.system - cpu_before.system) * 1000.0 / rounds;
    figures.last_p50 = percentile(last_times, 0.5);
    figures.last_p99 = percentile(last_times, 0.99);
    return figures;
}

void fan_out_against_node(const ServiceProcess& service) {
    constexpr std::uint16_t kPeerPort = 18081;
    constexpr std::size_t kClients = 500;
    constexpr int kRounds = 300;
    const std::string node = find_program("node");
    if (node.empty()) {
        std::printf("  node not found: no side-by-side figures (ZORVEL_BENCH_DEPS=1 bash scripts/install-deps.sh)\n");
        return;
    }
    const pid_t peer = spawn({node, ZORVEL_WS_PEER_SCRIPT, std::to_string(kPeerPort)}, {});
    const auto started = Clock::now();
    int probe = -1;
    while ((probe = connect_loopback(kPeerPort)) < 0) {
        if (seconds_since(started) > 10) {
            ::kill(peer, SIGTERM);
            ::waitpid(peer, nullptr, 0);
            std::printf("  the node ws peer did not start (is the ws package installed?)\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(probe);
    // Alternated, so that both see the same load of the machine; single passes swing by a quarter
    // either way here, so the summary is the median of the ratios.
    std::vector<double> cpu_ratios, p99_ratios;
    for (int pass = 0; pass < 4; ++pass) {
        const auto ours = echo_rounds(kServicePort, kPath, service.pid(), kClients, kRounds, 4);
        const auto theirs = echo_rounds(kPeerPort, "/", peer, kClients, kRounds, 0);
        std::printf("  %zu clients, %d rounds: server CPU per round zorvel %.2f ms (kernel %.2f), node ws %.2f ms "
                    "(kernel %.2f), ratio %.2f; last listener p50 %.2f / %.2f ms, p99 %.2f / %.2f ms, ratio p99 %.2f "
                    "(lost %d / %d)\n",
                    kClients, kRounds, ours.cpu_ms_per_round, ours.system_ms_per_round, theirs.cpu_ms_per_round,
                    theirs.system_ms_per_round, ours.cpu_ms_per_round / theirs.cpu_ms_per_round, ours.last_p50,
                    theirs.last_p50, ours.last_p99,
                    theirs.last_p99, ours.last_p99 / theirs.last_p99, ours.lost, theirs.lost);
        cpu_ratios.push_back(ours.cpu_ms_per_round / theirs.cpu_ms_per_round);
        p99_ratios.push_back(ours.last_p99 / theirs.last_p99);
    }
    std::printf("  median of %zu passes: server CPU per round ratio %.2f, last listener p99 ratio %.2f\n",
                cpu_ratios.size(), percentile(cpu_ratios, 0.5), percentile(p99_ratios, 0.5));
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const std::vector<std::string> phases(argv + std::min(argc, 2), argv + argc);
    const auto wanted = [&](const char* phase) {
        return phases.empty() || std::find(phases.begin(), phases.end(), phase) != phases.end();
    };
    try {
        ServiceProcess service("playback");
        service.exec_sql(
            "INSERT INTO videos (id, file_path, title, duration_seconds, imported_at, source) VALUES "
            "(1, '/nonexistent/bench.mp4', 'Banc', 3600, '2026-01-01 00:00:00.000000', 'upload')");
        if (wanted("round-trip")) {
            std::printf("command round trip (seek with client_ts, one in flight):\n");
            round_trip(10, 500);
            round_trip(100, 500);
            round_trip(500, 200);
        }
        if (wanted("fan-out")) {
            std::printf("fan-out cost (%.0f s each):\n", seconds);
            fan_out(service, seconds);
        }
        if (wanted("slow-client")) {
            std::printf("slow client:\n");
            slow_client(service, seconds);
        }
        if (wanted("side-by-side")) {
            std::printf("fan-out side by side with a plain Node ws broadcast server (volume echoed to all):\n");
            fan_out_against_node(service);
        }
        const auto memory = process_memory(service.pid());
        std::printf("service resident memory at the end: %.1f MiB (peak %.1f MiB)\n", memory.rss_kib / 1024.0,
                    memory.peak_kib / 1024.0);
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
