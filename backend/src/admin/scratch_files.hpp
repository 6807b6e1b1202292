#pragma once
//! Temporary files of one request: fresh names, and removal on every path out.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

/// A fresh name in `dir` for a file that only the caller uses ("<prefix>-<16 hex><extension>").
std::filesystem::path scratch_file(const std::filesystem::path& dir, std::string_view prefix,
                                   std::string_view extension);

/// The whole content of a file; throws std::runtime_error.
std::string read_whole(const std::filesystem::path& file);

/// Removes its files when it goes out of scope, whatever happened.
struct RemoveOnExit {
    std::vector<std::filesystem::path> files;
    ~RemoveOnExit();
};

}  // namespace zorvel::admin
