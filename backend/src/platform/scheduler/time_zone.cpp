/*
 * Parses compiled zone files into TimeZone objects and converts both ways between instants and
 * wall-clock times. locate_zone checks the name, looks in the registry, and only then reads the
 * file and passes it to from_tzif, where Bytes walks the data front to back. offset_at searches
 * the transitions or hands over to the POSIX rule, and first_instant_of inverts it by trying
 * offsets. Registry entries are never replaced or removed, so callers can hold the returned
 * pointers; the mutex covers lookup and insertion, not file reading.
 */
#include "platform/scheduler/time_zone.hpp"

#include "platform/logging/logging.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zorvel::scheduler {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::sys_seconds;

namespace {

class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    void need(std::size_t n) const {
        // Compares with the bytes left rather than adding n to at_: at_ never passes the size, so
        // the subtraction cannot wrap, while a sum might.
        if (data_.size() - at_ < n) throw std::runtime_error("fichier de fuseau horaire tronqué");
    }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data_[at_++]);
        return v;
    }
    std::int64_t i64() {
        need(8);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(data_[at_++]);
        return static_cast<std::int64_t>(v);
    }
    // The cast to int32_t restores the sign before widening: bytes FF FF F1 F0 give -3600, not
    // 4294963696.
    std::int64_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(data_[at_++]);
    }
    void skip(std::size_t n) {
        need(n);
        at_ += n;
    }
    std::string_view rest() const { return data_.substr(at_); }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

struct Header {
    char version = 0;
    std::uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

Header read_header(Bytes& in) {
    in.need(20);
    const auto magic = in.rest().substr(0, 4);
    if (magic != "TZif") throw std::runtime_error("pas un fichier de fuseau horaire (TZif)");
    in.skip(4);
    Header h;
    h.version = static_cast<char>(in.u8());
    in.skip(15);
    h.isut = in.u32();
    h.isstd = in.u32();
    h.leap = in.u32();
    h.time = in.u32();
    h.type = in.u32();
    h.chars = in.u32();
    // A transition names its type in one byte, hence the limit of 256; at least one type is needed
    // because offset_at falls back on offsets_.front(). The cap on transitions bounds the
    // reserve() made before any is read.
    if (h.type == 0 || h.type > 256 || h.time > 1'000'000) throw std::runtime_error("fichier de fuseau horaire invalide");
    return h;
}

}  // namespace

TimeZone TimeZone::from_tzif(std::string name, std::string_view data) {
    Bytes in(data);
    Header h = read_header(in);
    std::size_t time_size = 4;
    // The skipped block holds 4 + 1 bytes per transition, 4 + 2 per type and 4 + 4 per leap
    // second: 2 transitions and 3 types alone make 28 bytes.
    if (h.version >= '2') {
        // The first block only serves readers limited to 32-bit times; the second one says it all.
        in.skip(h.time * 5 + h.type * 6 + h.chars + h.leap * 8 + h.isstd + h.isut);
        h = read_header(in);
        time_size = 8;
    }
    TimeZone zone;
    zone.name_ = std::move(name);
    zone.transitions_.reserve(h.time);
    for (std::uint32_t i = 0; i < h.time; ++i) zone.transitions_.push_back(time_size == 8 ? in.i64() : in.i32());
    for (std::uint32_t i = 0; i < h.time; ++i) {
        const auto type = in.u8();
        // Checked here because offset_at indexes offsets_ with it untested.
        if (type >= h.type) throw std::runtime_error("fichier de fuseau horaire invalide");
        zone.transition_types_.push_back(type);
    }
    for (std::uint32_t i = 0; i < h.type; ++i) {
        zone.offsets_.push_back(static_cast<std::int32_t>(in.i32()));
        in.skip(2);  // is-DST flag and abbreviation index
    }
    // The binary search in offset_at needs ascending times.
    if (!std::is_sorted(zone.transitions_.begin(), zone.transitions_.end()))
        throw std::runtime_error("fichier de fuseau horaire invalide");
    in.skip(h.chars + h.leap * (time_size + 4) + h.isstd + h.isut);
    if (time_size == 8) {
        // "\n<TZ string>\n": how the offsets go on after the last transition.
        const auto footer = in.rest();
        // Without a footer, without its closing newline or with text that parse_posix_tz refuses,
        // rule_ stays empty and the last transition's offset goes on for ever.
        if (footer.size() >= 2 && footer.front() == '\n') {
            const auto end = footer.find('\n', 1);
            if (end != std::string_view::npos) zone.rule_ = parse_posix_tz(footer.substr(1, end - 1));
        }
    }
    return zone;
}

TimeZone TimeZone::fixed(std::string name, seconds offset) {
    TimeZone zone;
    zone.name_ = std::move(name);
    zone.offsets_.push_back(static_cast<std::int32_t>(offset.count()));
    return zone;
}

seconds TimeZone::offset_at(sys_seconds instant) const {
    const auto t = instant.time_since_epoch().count();
    if (transitions_.empty()) return rule_ ? rule_->offset_at(instant) : seconds(offsets_.front());
    if (t < transitions_.front()) return seconds(offsets_.front());
    if (t >= transitions_.back() && rule_) return rule_->offset_at(instant);
    // Finds the first transition later than t; the one before it is in force. With transitions at
    // 100 and 200 and no rule, t = 150 gives index 0 and t = 200 gives index 1. Earlier times have
    // already returned, so the index cannot go below zero.
    const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), t);
    const auto index = static_cast<std::size_t>(after - transitions_.begin()) - 1;
    return seconds(offsets_[transition_types_[index]]);
}

sys_seconds TimeZone::first_instant_of(LocalSeconds local) const {
    const sys_seconds as_utc{local.time_since_epoch()};
    // Offsets of the day before and the day after: a wall-clock time has one instant per offset that
    // maps back onto it, two on the night the clocks go back, none on the night they go forward.
    const auto before = offset_at(as_utc - std::chrono::hours(30));
    const auto after = offset_at(as_utc + std::chrono::hours(30));
    std::optional<sys_seconds> first;
    for (const auto offset : {before, after, offset_at(as_utc)}) {
        const auto candidate = as_utc - offset;
        // An offset counts only if it is in force at the instant it yields. For 02:30 on the
        // October night in Europe/Paris, 00:30 and 01:30 UTC both pass, and the smaller is kept.
        if (offset_at(candidate) != offset) continue;
        if (!first || candidate < *first) first = candidate;
    }
    if (first) return *first;
    // Skipped: the instant of the jump, the first second at the later offset.
    auto low = as_utc - std::max(before, after), high = as_utc - std::min(before, after);
    // Narrows down to the first instant whose offset is `after`. For 02:30 on the March night in
    // Europe/Paris, low starts at 00:30 UTC and high at 01:30 UTC; they meet at 01:00 UTC, when
    // the clocks jump to 03:00.
    while (low < high) {
        const auto mid = low + (high - low) / 2;
        if (offset_at(mid) == after) high = mid;
        else low = mid + seconds(1);
    }
    return low;
}

namespace {

std::optional<std::string> read_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;  // "Europe" is a folder of zones
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        return bytes;
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

fs::path zone_folder() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? fs::path(dir) : fs::path("/usr/share/zoneinfo");
}

// Names are paths below the zone folder: letters, digits and "_+-" between slashes, never "." or "..".
bool plausible_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '/') return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash is caught: for "Europe/", start reaches the size
    // and the empty last part is refused.
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        if (part.empty() || part.front() == '.') return false;
        for (const char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+' && c != '-') return false;
        start = end + 1;
    }
    return true;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<TimeZone>, std::less<>> zones;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The first zone stored under a key wins. Two threads may both miss in find_kept and parse the
// same file; the second result is dropped here and both get the same pointer. The unique_ptr keeps
// that address independent of the map's nodes.
const TimeZone* keep(std::string key, TimeZone zone) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.zones[std::move(key)];
    if (!slot) slot = std::make_unique<TimeZone>(std::move(zone));
    return slot.get();
}

const TimeZone* find_kept(std::string_view key) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.zones.find(key);
    return it == r.zones.end() ? nullptr : it->second.get();
}

}  // namespace

const TimeZone* locate_zone(std::string_view name) {
    if (!plausible_name(name)) return nullptr;
    if (const auto* kept = find_kept(name)) return kept;
    const auto bytes = read_file(zone_folder() / fs::path(name));
    if (!bytes) return nullptr;
    try {
        return keep(std::string(name), TimeZone::from_tzif(std::string(name), *bytes));
    } catch (const std::runtime_error& e) {
        // The failure is not remembered: the next call for this name reads the file again.
        logging::get("zorvel.scheduler")->warn("Fuseau horaire {} illisible : {}", name, e.what());
        return nullptr;
    }
}

const TimeZone* system_zone() {
    // Worked out on the first call only; a later change of /etc/localtime is not seen by this
    // process.
    static const TimeZone* const zone = [] {
        const fs::path link = "/etc/localtime";
        // The zone's name, from where the link points ("…/zoneinfo/Europe/Paris"), for the logs.
        std::string name = "localtime";
        std::error_code ec;
        const auto target = fs::read_symlink(link, ec).generic_string();
        if (const auto at = target.find("zoneinfo/"); !ec && at != std::string::npos) name = target.substr(at + 9);
        if (const auto bytes = read_file(link)) {
            try {
                // The key starts with a slash, which plausible_name refuses, so locate_zone can
                // never return this entry for a name.
                return keep("/etc/localtime", TimeZone::from_tzif(name, *bytes));
            } catch (const std::runtime_error& e) {
                logging::get("zorvel.scheduler")->warn("Fuseau horaire du système illisible ({}) : UTC utilisé", e.what());
            }
        }
        // No zone file at all: a minimal system runs on UTC.
        return keep("/etc/localtime", TimeZone::fixed("UTC", seconds(0)));
    }();
    return zone;
}

}  // namespace zorvel::scheduler
