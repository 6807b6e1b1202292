#pragma once
//! Writing a ZIP archive whose entries, all compressed with DEFLATE, come from memory or files.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace zorvel::admin {

struct ZipEntry {
    std::string name;
    std::variant<std::string, std::filesystem::path> content;  // bytes, or a file read when writing
};

/// Writes the entries, in their order and without directory entries, to `target` (replaced if
/// present). Throws std::runtime_error; nothing is left at `target` on failure.
void write_zip(const std::filesystem::path& target, const std::vector<ZipEntry>& entries);

}  // namespace zorvel::admin
