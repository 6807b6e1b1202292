/*
 * Turns a music file into a RadioMetadata record and judges file names by their extension.
 * extract_radio_metadata runs ffprobe, parses its JSON and passes it to radio_metadata_from_probe,
 * which works on the document alone and starts no process. That step folds the tags into one map
 * with lower-case keys, picks values by key preference, then extracts numbers from the chosen
 * texts. A failed probe is replaced by an empty object and takes the same path, so the record
 * still gets a title from the file name while has_audio stays false.
 */
#include "media/radio/radio_metadata.hpp"

#include "media/file_names.hpp"
#include "media/audio/track_names.hpp"
#include "media/video_probe.hpp"
#include "platform/http/label_text.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

// The comparison is exact, so ext must already be in lower case and carry its dot, as the table
// entries do.
bool in_set(const auto& set, const std::string& ext) { return std::find(set.begin(), set.end(), ext) != set.end(); }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of accented UTF-8 text can be where char is signed.
std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Integers become decimal text and other numbers their JSON form. Booleans, null, arrays and
// objects become empty text, which first_tag later passes over.
std::string tag_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number()) return value.dump();
    return {};
}

// Format tags first, then those of the first audio stream whose exact key is new; keys compared
// without case afterwards, the later one (the stream's) winning.
std::map<std::string, std::string> gather_tags(const nlohmann::json& probe) {
    // A vector rather than a map, because the order of arrival decides which value wins when the
    // keys are folded below.
    std::vector<std::pair<std::string, std::string>> gathered;
    const auto add = [&](const nlohmann::json& tags) {
        if (!tags.is_object()) return;
        for (const auto& [key, value] : tags.items()) {
            const bool seen = std::any_of(gathered.begin(), gathered.end(), [&](const auto& t) { return t.first == key; });
            if (!seen) gathered.emplace_back(key, tag_text(value));
        }
    };
    if (probe.is_object() && probe.contains("format") && probe["format"].is_object())
        add(probe["format"].value("tags", nlohmann::json::object()));
    if (probe.is_object() && probe.contains("streams") && probe["streams"].is_array()) {
        for (const auto& stream : probe["streams"]) {
            if (stream.is_object() && stream.value("codec_type", "") == "audio") {
                add(stream.value("tags", nlohmann::json::object()));
                // Stops at the first audio stream even if it has no tags; later audio streams are
                // not consulted.
                break;
            }
        }
    }
    std::map<std::string, std::string> tags;
    // Example: format "title"=A with stream "TITLE"=B keeps both until here, where B overwrites A.
    // With stream "title"=B the exact key was already seen, so B was dropped and A stays.
    for (auto& [key, value] : gathered) tags[lower_ascii(key)] = std::move(value);
    return tags;
}

// The order of `keys` is the order of preference, and they must be written in lower case to match
// the map. A value that is blank after trimming counts as missing: artist " " with performer "X"
// gives "X".
std::optional<std::string> first_tag(const std::map<std::string, std::string>& tags,
                                     std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto it = tags.find(key);
        if (it == tags.end()) continue;
        // A tag is anyone's text: it becomes a name of the library, bounded and read as written.
        if (auto value = trim_white_space(http::bounded_label(it->second)); !value.empty()) return value;
    }
    return std::nullopt;
}

// One audio stream at any position is enough, so a cover picture listed as a video stream does not
// rule a file out.
bool has_audio_stream(const nlohmann::json& probe) {
    if (!probe.is_object() || !probe.contains("streams") || !probe["streams"].is_array()) return false;
    return std::any_of(probe["streams"].begin(), probe["streams"].end(), [](const nlohmann::json& s) {
        return s.is_object() && s.value("codec_type", "") == "audio";
    });
}

std::optional<double> format_duration(const nlohmann::json& probe) {
    // ffprobe writes the duration as text, leaves it out for a stream it cannot time, or writes
    // "N/A": all of these mean "unknown", none is an error.
    if (!probe.is_object()) return std::nullopt;
    const auto format = probe.find("format");
    if (format == probe.end() || !format->is_object()) return std::nullopt;
    const auto value = format->find("duration");
    if (value == format->end()) return std::nullopt;
    double seconds = 0;
    if (value->is_number()) {
        seconds = value->get<double>();
    } else if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        char* end = nullptr;
        seconds = std::strtod(text.c_str(), &end);
        // strtod leaves `end` at the start when it reads no number, as for "N/A"; "215.3" moves it
        // and gives 215.3.
        if (end == text.c_str()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // strtod also accepts "inf" and "nan", so non-finite results are turned into "unknown" here.
    return std::isfinite(seconds) ? std::optional(seconds) : std::nullopt;
}

}  // namespace

bool is_radio_audio_file(const fs::path& file) { return in_set(AUDIO_EXTENSIONS, lower_extension(file.filename().string())); }

// True for whatever is outside the playable list, even a ".txt"; is_radio_audio_file has to answer
// whether the file is audio at all.
bool needs_transcode(const fs::path& file) {
    return !in_set(WEB_PLAYABLE_EXTENSIONS, lower_extension(file.filename().string()));
}

// "my_song.mp3" gives "my song". "___.mp3" would trim down to nothing, so its stem "___" is kept.
std::string clean_filename_label(const fs::path& file) {
    const auto stem = strip_extension(file.filename().string());
    std::string label = stem;
    std::replace(label.begin(), label.end(), '_', ' ');
    label = trim_white_space(label);
    return label.empty() ? stem : label;
}

std::optional<std::int64_t> leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Remembered so that a text of zeros can be told from one without digits: after "00" i has
    // moved, after "A1" it has not.
    const auto digits_start = i;
    while (i < text.size() && text[i] == '0') ++i;
    std::int64_t value = 0;
    int count = 0;
    // Leading zeros were skipped above and do not use up the four digits: "00012" gives 12. The
    // cap also keeps the value far from overflow.
    while (i < text.size() && count < 4 && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++count;
    }
    // Leading zeros alone ("0", "00") are the number 0.
    if (count == 0 && i == digits_start) return std::nullopt;
    return value;
}

std::optional<std::int64_t> first_year(std::string_view text) {
    int run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        run = std::isdigit(static_cast<unsigned char>(text[i])) ? run + 1 : 0;
        // A run of 4 means i is at least 3, so i - 3 cannot wrap. In "12-05-1998" the run restarts
        // at each dash and reaches 4 at i = 9, giving characters 6 to 9, "1998".
        if (run == 4) return std::stoll(std::string(text.substr(i - 3, 4)));
    }
    return std::nullopt;
}

RadioMetadata radio_metadata_from_probe(const nlohmann::json& probe, const fs::path& file) {
    const auto tags = gather_tags(probe);
    RadioMetadata meta;
    meta.title = first_tag(tags, {"title"}).value_or(http::bounded_label(clean_filename_label(file)));
    meta.artist = first_tag(tags, {"artist", "author", "performer"});
    meta.album = first_tag(tags, {"album"});
    meta.album_artist = first_tag(tags, {"album_artist", "albumartist", "band"});
    // Each key in turn: the first usable value decides, even when it holds no number.
    if (const auto track = first_tag(tags, {"track", "tracknumber"})) meta.track_number = leading_number(*track);
    // Example: disc "A" with discnumber "2" leaves the number unset, since "A" is already the
    // chosen value.
    if (const auto disc = first_tag(tags, {"disc", "discnumber", "disk"})) meta.disc_number = leading_number(*disc);
    if (const auto date = first_tag(tags, {"date", "year", "originalyear", "creation_time"}))
        meta.year = first_year(*date);
    meta.genre = first_tag(tags, {"genre"});
    meta.duration_seconds = format_duration(probe);
    meta.has_audio = has_audio_stream(probe);
    return meta;
}

RadioMetadata extract_radio_metadata(const fs::path& file, const MediaTools& tools, const fs::path& named_as) {
    nlohmann::json probe = nlohmann::json::object();
    try {
        const auto result = process::run({tools.ffprobe, "-v", "error", "-show_format", "-show_streams", "-of", "json",
                                          tool_path_argument(file)},
                                         {.timeout = tools.probe_timeout});
        // Tested before the exit code, so that a stopped probe is logged as a timeout whatever
        // code it ended with.
        if (result.timed_out) throw std::runtime_error("délai dépassé");
        if (result.exit_code != 0) throw std::runtime_error(result.err.empty() ? "code de sortie non nul" : result.err);
        // Invalid JSON throws an exception derived from std::exception, so it is handled like a
        // failed run.
        probe = nlohmann::json::parse(result.out);
    } catch (const std::exception& e) {
        logging::get("zorvel.radio")->error("ffprobe a échoué pour le morceau radio {}: {}", file.string(), e.what());
        probe = nlohmann::json::object();
    }
    return radio_metadata_from_probe(probe, named_as.empty() ? file : named_as);
}

}  // namespace zorvel::media
