#include "platform/images/image_tool.hpp"

#include "platform/process/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

namespace zorvel::images {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// vips streams most formats, but its worker threads reserve stacks and allocator arenas: a
// thumbnail of an 8000 x 6000 PNG needs about 400 MiB of address space. A bomb needs far more.
process::RunOptions limited() {
    return {.timeout = 60s, .working_dir = std::nullopt, .limits = {.address_space_bytes = 1ull << 30, .cpu_time = 30s}};
}

// vips reads options from a trailing "[...]" of a file name. Ours always close the argument,
// so brackets inside a stored or uploaded name stay part of the name, and an absolute path can
// never be taken for a command-line switch.
std::string with_options(const fs::path& file, std::string_view options) {
    return fmt::format("{}[{}]", fs::absolute(file).string(), options);
}

// The tool's error lines; GLib's warnings ("(vips:12): VIPS-WARNING **: 10:41:26.678: text")
// only when there is nothing else, without their prefix.
std::string error_text(const process::RunResult& result) {
    if (result.timed_out) return "image processing took too long";
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string_view rest = result.err;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty() || line.back() == ':') continue;  // a program name with no message
        auto& into = line.front() == '(' ? warnings : errors;
        if (line.front() == '(') {
            const auto stars = line.find("**: ");
            const auto text = stars == std::string_view::npos ? stars : line.find(": ", stars + 4);
            if (text == std::string_view::npos) continue;
            line.remove_prefix(text + 2);
        }
        if (std::find(into.begin(), into.end(), line) == into.end()) into.emplace_back(line);
    }
    std::string text;
    for (const auto& line : errors.empty() ? warnings : errors) text += (text.empty() ? "" : "; ") + line;
    if (result.exit_code < 0) {
        return fmt::format("image processing stopped by signal {} (memory or time limit){}", -result.exit_code,
                           text.empty() ? "" : ": " + text);
    }
    return text.empty() ? fmt::format("image tool failed (exit status {})", result.exit_code) : text;
}

// One image job at a time in the whole process: a single vips child may take a gigabyte of address
// space and both cores for seconds; several at once (a burst of logo uploads beside the covers of an
// album import) starved everything else on a small machine. Callers wait their turn on their own
// thread: the import pools and the lane of the image routes, never the loop or an HTTP worker.
std::mutex& image_lane() {
    static std::mutex lane;
    return lane;
}

process::RunResult run_tool(const std::vector<std::string>& argv) {
    std::unique_lock lane(image_lane());
    auto result = process::run(argv, limited());
    lane.unlock();
    if (!result.succeeded()) throw ImageError(error_text(result));
    return result;
}

// The value of "name: value" on the first line that starts with the name.
int header_field(std::string_view dump, std::string_view name) {
    for (std::size_t at = 0; at < dump.size();) {
        const auto end = std::min(dump.find('\n', at), dump.size());
        const std::string_view line = dump.substr(at, end - at);
        at = end + 1;
        if (line.size() <= name.size() + 2 || line.substr(0, name.size()) != name ||
            line.substr(name.size(), 2) != ": ")
            continue;
        const std::string_view digits = line.substr(name.size() + 2);
        int value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc{} && value > 0) return value;
        break;
    }
    throw ImageError(fmt::format("image header without a valid {}", name));
}

const char* extension(ImageFormat format) { return format == ImageFormat::png ? ".png" : ".jpg"; }

// A name that no other write, in this process or a previous one, ever shares: two writers of the
// same output (two logo uploads at once) must never write into, or rename away, each other's file.
fs::path partial_name(const fs::path& output, std::string_view extension) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return output.parent_path() / fmt::format(".{}.partial-{:016x}-{}{}", output.filename().string(), random(),
                                              counter.fetch_add(1), extension);
}

// The resized image as 8-bit sRGB with alpha, in PNG: vips' own format (.v) between the steps, so
// that nothing is encoded twice.
void write_rgba_png(const fs::path& file, const fs::path& partial, const ResizeRequest& request) {
    const auto resized = partial_name(partial, ".v");
    const auto srgb = partial_name(partial, ".v");
    try {
        run_tool({"vips", "thumbnail", with_options(file, ""), with_options(resized, ""), std::to_string(request.max_width),
                  "--height", std::to_string(request.max_height), "--size", "down", "--fail-on", "error"});
        run_tool({"vips", "colourspace", with_options(resized, ""), with_options(srgb, ""), "srgb"});
        const auto bands = header_field(run_tool({"vipsheader", "-a", with_options(srgb, "")}).out, "bands");
        if (bands == 4) {
            run_tool({"vips", "copy", with_options(srgb, ""), with_options(partial, "strip")});
        } else {
            run_tool({"vips", "bandjoin_const", with_options(srgb, ""), with_options(partial, "strip"), "255"});
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(resized, ignored);
        fs::remove(srgb, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove(resized, ignored);
    fs::remove(srgb, ignored);
}

}  // namespace

ImageSize read_image_size(const fs::path& file) {
    const auto result = run_tool({"vipsheader", "-a", with_options(file, "")});
    const ImageSize size{header_field(result.out, "width"), header_field(result.out, "height")};
    const auto pixels = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    if (pixels > MAX_IMAGE_PIXELS) {
        throw ImageError(fmt::format("image too large ({}x{} pixels, at most {})", size.width, size.height,
                                     MAX_IMAGE_PIXELS));
    }
    return size;
}

ImageSize verify_image(const fs::path& file) {
    const auto size = read_image_size(file);
    // The header alone says nothing of a truncated or corrupt body: average every pixel.
    run_tool({"vips", "avg", with_options(file, "fail_on=error,access=sequential")});
    return size;
}

void write_resized_image(const fs::path& file, const fs::path& output, const ResizeRequest& request) {
    if (request.max_width <= 0 || request.max_height <= 0 || request.quality < 1 || request.quality > 100) {
        throw std::invalid_argument("write_resized_image: bounds and quality must be positive, quality at most 100");
    }
    (void)read_image_size(file);
    // vips chooses the encoder by the name's extension, so the partial file carries the one of
    // the requested format; it is renamed over `output` only once complete.
    const fs::path partial = partial_name(output, extension(request.format));
    const std::string save_options =
        request.format == ImageFormat::png ? "strip" : fmt::format("Q={},strip", request.quality);
    try {
        if (request.rgba && request.format == ImageFormat::png) {
            write_rgba_png(file, partial, request);
        } else {
            run_tool({"vips", "thumbnail", with_options(file, ""), with_options(partial, save_options),
                      std::to_string(request.max_width), "--height", std::to_string(request.max_height), "--size",
                      "down", "--fail-on", "error"});
        }
        fs::rename(partial, output);
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

}  // namespace zorvel::images
