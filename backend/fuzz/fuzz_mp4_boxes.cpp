// The box walker that reads the headers of an uploaded MP4 file (fast start, encrypted tracks).
// Box sizes are whatever the file says: a walk must end, stay inside the file and never fail.
#include "fuzz_input.hpp"

#include "media/mp4_boxes.hpp"
#include "platform/logging/logging.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        // An unreadable walk is logged as a warning; a million of them would drown the fuzzer's output.
        zorvel::logging::get("zorvel.media")->set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    const zorvel::fuzz::MemoryFile file(zorvel::fuzz::as_text(data, size));
    zorvel::media::is_faststart_mp4(file.path());
    zorvel::media::has_encrypted_mp4_tracks(file.path());
    return 0;
}
