#pragma once
//! Disk, application footprint, processor and memory figures for the settings pages.

#include "core/config/settings.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvel::admin {

struct VolumeUsage {
    std::uint64_t total_bytes = 0;
    std::uint64_t used_bytes = 0;  // total minus every free block, the reserved ones included
    std::uint64_t free_bytes = 0;  // what an ordinary user may still write
};

/// `path`, or its nearest existing ancestor when it does not exist yet.
std::filesystem::path nearest_existing(const std::filesystem::path& path);

/// The figures of the volume holding `path`; throws std::system_error.
VolumeUsage volume_usage(const std::filesystem::path& path);

/// Sum of the sizes of the regular files below `dir`. Symbolic links are neither followed nor
/// counted, entries that cannot be examined are skipped, a missing directory counts 0.
std::uint64_t tree_size(const std::filesystem::path& dir);

/// The directories of the settings counted in the application's footprint, each once.
std::vector<std::string> counted_directories(const config::Settings& settings);

/// `value` rounded to one decimal.
double one_decimal(double value);

struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};
/// The first line of /proc/stat; throws std::runtime_error when unreadable.
CpuTimes read_cpu_times(const std::filesystem::path& proc_stat = "/proc/stat");
/// Load in percent between two readings (0 when no time passed).
double cpu_percent(const CpuTimes& before, const CpuTimes& after);

struct MemoryFigures {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};
/// MemTotal and MemAvailable of /proc/meminfo; throws std::runtime_error when unreadable.
MemoryFigures read_memory(const std::filesystem::path& meminfo = "/proc/meminfo");

}  // namespace zorvel::admin
