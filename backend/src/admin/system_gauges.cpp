/*
 * Measures disk space, directory sizes, processor load and memory from statvfs, a directory walk
 * and the Linux /proc files. Nothing is kept between calls: a processor load needs two
 * read_cpu_times readings taken some time apart, which the caller holds and passes to cpu_percent.
 * A volume or /proc file that cannot be read throws, whereas tree_size gives 0 for a directory it
 * cannot open.
 */
#include "admin/system_gauges.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace zorvel::admin {

namespace fs = std::filesystem;

fs::path nearest_existing(const fs::path& path) {
    fs::path current = path;
    std::error_code ec;
    // The root is its own parent, so the last test ends the climb there. With only /data present,
    // /data/media/new gives /data.
    while (!fs::exists(current, ec) && current.has_parent_path() && current.parent_path() != current) {
        current = current.parent_path();
    }
    return current;
}

VolumeUsage volume_usage(const fs::path& path) {
    struct statvfs figures {};
    if (::statvfs(path.c_str(), &figures) != 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    // statvfs counts blocks in f_frsize units; f_bsize stands in when that is zero.
    const std::uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    VolumeUsage usage;
    usage.total_bytes = static_cast<std::uint64_t>(figures.f_blocks) * unit;
    usage.free_bytes = static_cast<std::uint64_t>(figures.f_bavail) * unit;
    // Used and free need not add up to the total. With 1000 blocks, 300 free and 250 of them
    // available to ordinary users, used is 700, free is 250 and 50 are reserved.
    usage.used_bytes = static_cast<std::uint64_t>(figures.f_blocks - figures.f_bfree) * unit;
    return usage;
}

std::uint64_t tree_size(const fs::path& dir) {
    std::error_code ec;
    // symlink_status does not follow links, so a `dir` that is itself a link counts 0.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return 0;
    std::uint64_t total = 0;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            // The entry that failed is skipped; the walk goes on with the next one.
            ec.clear();
            continue;
        }
        const auto status = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (fs::is_regular_file(status)) {
            const auto size = it->file_size(ec);
            if (!ec) total += size;
            ec.clear();
        }
    }
    return total;
}

std::vector<std::string> counted_directories(const config::Settings& s) {
    std::vector<std::string> dirs;
    for (const auto* dir : {&s.media_dir, &s.watch_dir, &s.thumbnails_dir, &s.backgrounds_dir,
                            &s.backgrounds_watch_dir, &s.audio_dir, &s.audio_watch_dir, &s.radio_dir,
                            &s.radio_covers_dir, &s.radio_announcements_dir, &s.radio_watch_dir, &s.logs_dir}) {
        if (dir->empty()) continue;
        if (std::find(dirs.begin(), dirs.end(), *dir) == dirs.end()) dirs.push_back(*dir);
    }
    return dirs;
}

// Halves round away from zero; 12.34 becomes 123.4, then 123, then 12.3.
double one_decimal(double value) { return std::round(value * 10.0) / 10.0; }

CpuTimes read_cpu_times(const fs::path& proc_stat) {
    std::ifstream in(proc_stat);
    std::string line;
    // The blank after "cpu" tells the line for the whole machine from those of single processors,
    // such as "cpu0".
    if (!in || !std::getline(in, line) || !line.starts_with("cpu ")) {
        throw std::runtime_error("lecture de " + proc_stat.string() + " impossible");
    }
    std::istringstream fields(line.substr(4));
    std::vector<std::uint64_t> values;
    for (std::uint64_t v; fields >> v;) values.push_back(v);
    CpuTimes times;
    // user nice system idle iowait irq softirq steal (guest times are already inside user and nice)
    for (std::size_t i = 0; i < values.size() && i < 8; ++i) {
        times.total += values[i];
        // Positions 3 and 4 are idle and iowait, which count as time but not as work. "cpu 100 0
        // 50 800 50 0 0 0" gives a total of 1000 and 150 busy.
        if (i != 3 && i != 4) times.busy += values[i];
    }
    return times;
}

double cpu_percent(const CpuTimes& before, const CpuTimes& after) {
    // Also keeps the unsigned subtraction below from wrapping and the division from dividing by
    // zero.
    if (after.total <= before.total) return 0.0;
    const double busy = static_cast<double>(after.busy >= before.busy ? after.busy - before.busy : 0);
    // From 100 busy of 1000 to 150 of 1200, the load is 50 * 100 / 200 = 25.0.
    return one_decimal(busy * 100.0 / static_cast<double>(after.total - before.total));
}

MemoryFigures read_memory(const fs::path& meminfo) {
    std::ifstream in(meminfo);
    if (!in) throw std::runtime_error("lecture de " + meminfo.string() + " impossible");
    MemoryFigures figures;
    bool total = false, available = false;
    for (std::string name; in >> name;) {
        std::uint64_t kib = 0;
        in >> kib;
        // Drops the unit and line end, so the next word read is a name again.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        // The file counts in KiB: 2048 becomes 2097152 bytes.
        if (name == "MemTotal:") figures.total_bytes = kib * 1024, total = true;
        if (name == "MemAvailable:") figures.available_bytes = kib * 1024, available = true;
    }
    if (!total || !available) throw std::runtime_error("MemTotal ou MemAvailable absent de " + meminfo.string());
    return figures;
}

}  // namespace zorvel::admin
