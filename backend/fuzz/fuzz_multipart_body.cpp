// A multipart/form-data upload body, spooled to disk as it arrives. The input is
// "<Content-Type value>\n<body>"; the body is fed in chunks whose size the first byte chooses, since
// the network cuts a body anywhere. Whatever happens, a refused or abandoned body leaves no file
// in the spool, and an accepted one leaves exactly its parts until the request lets them go.
#include "fuzz_input.hpp"

#include "platform/http/multipart.hpp"

#include <unistd.h>

#include <iterator>

namespace {

namespace fs = std::filesystem;

const fs::path& spool() {
    static const fs::path made = [] {
        // In memory when the machine has it: every run writes and removes files.
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/zorvel-fuzz-spool-XXXXXX";
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return made;
}

std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = zorvel::fuzz::as_text(data, size);
    const auto [content_type, body] = zorvel::fuzz::split_first(input, '\n');
    const auto boundary = zorvel::http::multipart_boundary(content_type);
    if (!boundary) return 0;
    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 64;
    {
        zorvel::http::Request request;
        try {
            zorvel::http::MultipartSpooler spooler(*boundary, spool(), 4096);
            for (std::size_t at = 0; at < body.size(); at += chunk) spooler.feed(body.substr(at, chunk));
            spooler.finish(request);
        } catch (const zorvel::http::MultipartError&) {
        }
        FUZZ_CHECK(files_in(spool()) == request.files.size());
        for (const auto& file : request.files) FUZZ_CHECK(file->size() <= 4096);
    }
    FUZZ_CHECK(files_in(spool()) == 0);
    return 0;
}
