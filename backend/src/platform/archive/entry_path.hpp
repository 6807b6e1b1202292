#pragma once
//! Entry names of an archive are text chosen by whoever made it, never paths to trust.

#include <filesystem>
#include <string_view>

namespace zorvel::archive {

/// The relative path an entry may take below an extraction folder: both "/" and "\" separate
/// components, a drive letter ("C:") is removed, and empty, "." and ".." components are dropped,
/// so "../../x.mp3" and "/abs/x.mp3" become "x.mp3". Empty when nothing is left.
std::filesystem::path safe_relative_path(std::string_view stored_name);

/// True for the metadata that macOS archivers add beside real files: anything below a
/// "__MACOSX" folder and "._" companions. Callers that import media usually skip them.
bool is_metadata_companion(const std::filesystem::path& safe_path);

}  // namespace zorvel::archive
