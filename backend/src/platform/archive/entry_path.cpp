/*
 * Turns stored entry names into relative paths that stay below an extraction folder, and
 * recognises macOS companions among the results.
 */
#include "platform/archive/entry_path.hpp"

#include <cctype>
#include <string>

namespace zorvel::archive {

std::filesystem::path safe_relative_path(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        name.remove_prefix(2);
    }
    std::filesystem::path out;
    std::size_t start = 0;
    // The last pass sets start to size + 1, which ends the loop. "C:\a\..\b" gives a/b: ".." is
    // dropped, not resolved.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            // A part holds no slash, so /= can only append, never restart from a root.
            out /= std::string(part);
        }
        start = end + 1;
    }
    return out;
}

bool is_metadata_companion(const std::filesystem::path& safe_path) {
    for (const auto& part : safe_path) {
        if (part == "__MACOSX") {
            return true;
        }
    }
    return safe_path.filename().string().starts_with("._");
}

}  // namespace zorvel::archive
