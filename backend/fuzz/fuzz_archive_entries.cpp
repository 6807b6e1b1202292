// A ZIP archive as an upload or a backup brings it: the central directory and every entry name
// are whatever its maker wrote. Opening may refuse it (ArchiveError); whatever is listed must have
// a path that stays below the extraction folder, and reading an entry stays within its limits.
#include "fuzz_input.hpp"

#include "platform/archive/entry_path.hpp"
#include "platform/archive/zip_archive.hpp"

namespace {

using zorvel::archive::ArchiveError;

// The entry paths the readers write to must never leave their folder.
void check_safe(const std::filesystem::path& safe) {
    FUZZ_CHECK(!safe.is_absolute());
    FUZZ_CHECK(!safe.has_root_name() && !safe.has_root_directory());
    for (const auto& part : safe) FUZZ_CHECK(part != ".." && part != "." && !part.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zorvel::fuzz::as_text(data, size);
    // The input as one stored name, as a backup or an import would meet it.
    const auto named = zorvel::archive::safe_relative_path(bytes);
    check_safe(named);
    zorvel::archive::is_metadata_companion(named);

    zorvel::archive::Limits limits;
    limits.max_total_bytes = 1 << 20;  // small enough that a bomb is refused quickly
    limits.max_entries = 100;
    try {
        const auto zip = zorvel::archive::ZipArchive::open_memory(std::string(bytes), limits);
        for (const auto& entry : zip.entries()) {
            check_safe(entry.safe_path);
            zorvel::archive::is_metadata_companion(entry.safe_path);
            FUZZ_CHECK(zip.find(entry.name) != nullptr);
            if (entry.kind != zorvel::archive::EntryKind::file) continue;
            try {
                FUZZ_CHECK(zip.read(entry, 64 * 1024).size() <= 64 * 1024);
            } catch (const ArchiveError&) {
            }
        }
    } catch (const ArchiveError&) {
    }
    return 0;
}
