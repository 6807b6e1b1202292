/*
 * Parses a multipart/form-data body that comes in chunks and spools its file parts to disk.
 * MultipartSpooler::feed passes the bytes to MultipartParser, whose state machine calls back into
 * begin, data and end; these write a part with a file name to a temporary file and gather the
 * others as text fields. Both classes keep their state between calls, so a delimiter or a header
 * may be split across chunks. finish comes last, after the closing delimiter, and hands the fields
 * and files to the request; a spooler destroyed halfway through a file removes it.
 */
#include "platform/http/multipart.hpp"

#include "platform/http/url.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvel::http {
namespace {

constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
// Text fields are held in memory: together, not each, they stay small (titles and such).
constexpr std::size_t kMaxFieldBytes = 1024 * 1024;
// Each file part is a spooled file and a descriptor while it is written.
constexpr std::size_t kMaxParts = 100;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ::tolower);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Parameters of a header value such as `form-data; name="file"; filename="a.mp4"`.
std::map<std::string, std::string> header_params(std::string_view value) {
    // The text before the first ';' is the value itself and is skipped; without a ';' the map
    // comes back empty. A key given twice keeps its last value, and the scan stops once no '=' is
    // left.
    std::map<std::string, std::string> params;
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && value[i] == ' ') ++i;
        const auto eq = value.find('=', i);
        if (eq == std::string_view::npos) break;
        const auto key = lower(trim(value.substr(i, eq - i)));
        std::string v;
        i = eq + 1;
        if (i < value.size() && value[i] == '"') {
            ++i;
            // Inside quotes a ';' is plain text and a backslash takes the next character as it is:
            // "a\"b;c" gives a"b;c. The search for the next ';' starts only at the closing quote.
            while (i < value.size() && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                v.push_back(value[i++]);
            }
            i = value.find(';', i);
        } else {
            const auto end = value.find(';', i);
            v = std::string(trim(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
            i = end;
        }
        params[key] = v;
    }
    return params;
}

// A file name is shown as a title and written to logs: control characters (a NUL that cuts the
// text short, line breaks that forge log lines, C1 codes) are dropped from it.
std::string without_control_characters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) continue;
        // C1 codes are two bytes in UTF-8, C2 80 to C2 9F, so both go; C2 A0 (a no-break space)
        // stays, as does a C2 at the very end.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
            ++i;
            continue;
        }
        out.push_back(name[i]);
    }
    return out;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    const auto semi = content_type.find(';');
    // Without a ';' find gives npos and substr takes the whole value; such a header has no
    // boundary and ends in nullopt. Only the type is compared in lower case: the boundary keeps
    // its case, since it must match the body byte for byte.
    if (lower(trim(content_type.substr(0, semi))) != "multipart/form-data") return std::nullopt;
    auto params = header_params(content_type);
    auto it = params.find("boundary");
    if (it == params.end() || it->second.empty() || it->second.size() > 200) return std::nullopt;
    return it->second;
}

MultipartParser::MultipartParser(std::string boundary, Callbacks callbacks)
    : delimiter_("\r\n--" + boundary), cb_(std::move(callbacks)) {
    // The first delimiter may stand at the very start, without the line break before it.
    buffer_ = "\r\n";
}

// Runs the states until one needs more bytes: a return keeps the rest of buffer_ for the next
// call, a break goes round again with what is already there. The views given to on_data point into
// buffer_, which is erased right after, so a callback has to copy what it wants to keep.
void MultipartParser::feed(std::string_view chunk) {
    buffer_.append(chunk);
    for (;;) {
        switch (state_) {
            case State::preamble: {
                const auto pos = buffer_.find(delimiter_);
                if (pos == std::string::npos) {
                    // Preamble text is dropped, except for a tail as long as the delimiter, which
                    // may hold its first bytes.
                    if (buffer_.size() > delimiter_.size()) buffer_.erase(0, buffer_.size() - delimiter_.size());
                    return;
                }
                buffer_.erase(0, pos + delimiter_.size());
                state_ = State::after_delimiter;
                break;
            }
            case State::after_delimiter: {
                if (buffer_.size() < 2) return;
                if (buffer_.compare(0, 2, "--") == 0) {
                    state_ = State::done;
                    buffer_.clear();
                    return;
                }
                // Transport padding (spaces) may follow the delimiter before the line break.
                const auto eol = buffer_.find("\r\n");
                if (eol == std::string::npos) {
                    if (buffer_.size() > 64) throw MultipartError("délimiteur multipart invalide");
                    return;
                }
                if (!trim(std::string_view(buffer_).substr(0, eol)).empty())
                    throw MultipartError("délimiteur multipart invalide");
                buffer_.erase(0, eol + 2);
                state_ = State::headers;
                break;
            }
            case State::headers: {
                const auto end = buffer_.find("\r\n\r\n");
                if (end == std::string::npos) {
                    // A part without any header line starts directly with the blank line.
                    if (buffer_.compare(0, 2, "\r\n") == 0) {
                        parse_headers({});
                        buffer_.erase(0, 2);
                        state_ = State::body;
                        break;
                    }
                    if (buffer_.size() > kMaxHeaderBlock) throw MultipartError("en-têtes de partie trop longs");
                    return;
                }
                parse_headers(std::string_view(buffer_).substr(0, end));
                buffer_.erase(0, end + 4);
                state_ = State::body;
                break;
            }
            case State::body: {
                const auto pos = buffer_.find(delimiter_);
                if (pos == std::string::npos) {
                    // Keep what could be the start of a delimiter split across two chunks.
                    if (buffer_.size() >= delimiter_.size()) {
                        // One byte less than the delimiter is held back: with a 12-byte delimiter
                        // and 100 bytes buffered, 89 go out and 11 stay, since a delimiter
                        // starting among the 89 would have been found whole.
                        const auto safe = buffer_.size() - delimiter_.size() + 1;
                        cb_.on_data(std::string_view(buffer_).substr(0, safe));
                        buffer_.erase(0, safe);
                    }
                    return;
                }
                // A real delimiter is followed by "--", a line break or padding; anything else
                // is part of the content (a sender that chose a boundary found in its data).
                const auto after = pos + delimiter_.size();
                // The two bytes after the delimiter have not both come: the content before it goes
                // out, and the delimiter stays at the front to be found again by the next call.
                if (buffer_.size() < after + 2) {
                    if (pos > 0) {
                        cb_.on_data(std::string_view(buffer_).substr(0, pos));
                        buffer_.erase(0, pos);
                    }
                    return;
                }
                const char c0 = buffer_[after], c1 = buffer_[after + 1];
                const bool delimits = (c0 == '-' && c1 == '-') || (c0 == '\r' && c1 == '\n') || c0 == ' ' || c0 == '\t';
                if (!delimits) {
                    // Only the first byte of the false match goes out with the content, so the
                    // search resumes just after it and each round moves forward.
                    cb_.on_data(std::string_view(buffer_).substr(0, pos + 1));
                    buffer_.erase(0, pos + 1);
                    break;
                }
                if (pos > 0) cb_.on_data(std::string_view(buffer_).substr(0, pos));
                cb_.on_part_end();
                buffer_.erase(0, after);
                state_ = State::after_delimiter;
                break;
            }
            case State::done: buffer_.clear(); return;
        }
    }
}

void MultipartParser::parse_headers(std::string_view block) {
    PartHeaders headers;
    bool has_disposition = false;
    std::size_t i = 0;
    while (i < block.size()) {
        auto eol = block.find("\r\n", i);
        if (eol == std::string_view::npos) eol = block.size();
        const auto line = block.substr(i, eol - i);
        i = eol + 2;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) throw MultipartError("en-tête de partie invalide");
        const auto name = lower(trim(line.substr(0, colon)));
        const auto value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
            has_disposition = true;
            auto params = header_params(value);
            headers.name = params["name"];
            // filename* wins over filename when both are present. Its value has the form
            // charset'language'text: in UTF-8''a%20b.mp4 the quotes are at 5, so a%20b.mp4 from 7
            // on is decoded. Control characters are removed after decoding, or an encoded %0A
            // would come through.
            if (auto it = params.find("filename*"); it != params.end()) {
                const auto quote = it->second.find("''");
                headers.filename = without_control_characters(
                    url_decode(quote == std::string::npos ? it->second : it->second.substr(quote + 2), false));
            } else if (auto f = params.find("filename"); f != params.end()) {
                headers.filename = without_control_characters(f->second);
            }
        } else if (name == "content-type") {
            headers.content_type = std::string(value);
        }
    }
    if (!has_disposition) throw MultipartError("partie sans Content-Disposition");
    cb_.on_part_begin(headers);
}

MultipartSpooler::MultipartSpooler(std::string boundary, std::filesystem::path temp_dir,
                                   std::optional<std::uint64_t> max_file_bytes)
    : temp_dir_(std::move(temp_dir)),
      max_file_bytes_(max_file_bytes),
      parser_(std::move(boundary), {[this](const PartHeaders& h) { begin(h); },
                                    [this](std::string_view d) { data(d); }, [this] { end(); }}) {}

MultipartSpooler::~MultipartSpooler() { discard_current(); }

void MultipartSpooler::discard_current() {
    // file_ is set only while a part is being written, so a part that has ended is left to its
    // SpooledFile.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        std::filesystem::remove(file_path_, ec);
    }
}

void MultipartSpooler::feed(std::string_view chunk) { parser_.feed(chunk); }

void MultipartSpooler::begin(const PartHeaders& headers) {
    if (++parts_ > kMaxParts) throw MultipartError("trop de parties");
    current_ = headers;
    field_value_.clear();
    if (!headers.filename) return;
    auto pattern = (temp_dir_ / "upload-XXXXXX").string();
    // mkostemp replaces the X's in pattern itself, so the path is known only after it; O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("impossible de créer le fichier temporaire: " + std::string(std::strerror(errno)));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        std::filesystem::remove(pattern);
        throw std::runtime_error("impossible d'ouvrir le fichier temporaire");
    }
    file_path_ = pattern;
    file_size_ = 0;
}

void MultipartSpooler::data(std::string_view bytes) {
    if (!current_) return;
    if (file_) {
        // Checked before the write: with a limit of 1000 and 900 written, a piece of 101 bytes
        // throws and none of it reaches the file. file_ stays set, so the destructor removes the
        // file.
        if (max_file_bytes_ && file_size_ + bytes.size() > *max_file_bytes_) throw FileTooLarge();
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            // errno is copied first, as building the message may change it.
            const int error = errno;
            throw SpoolWriteError("écriture du fichier temporaire impossible: " + std::string(std::strerror(error)), error);
        }
        file_size_ += bytes.size();
        return;
    }
    field_bytes_ += bytes.size();
    if (field_bytes_ > kMaxFieldBytes) throw MultipartError("champs de formulaire trop longs");
    field_value_.append(bytes);
}

void MultipartSpooler::end() {
    if (!current_) return;
    if (file_) {
        // The last buffered bytes reach the disk here, so a full disk may show only now.
        const bool ok = std::fclose(file_) == 0;
        const int error = errno;
        // Cleared even when fclose failed: the stream is gone either way, and discard_current must
        // not close it again.
        file_ = nullptr;
        auto spooled = std::make_unique<SpooledFile>(current_->name, *current_->filename, current_->content_type,
                                                     file_path_, file_size_);
        if (!ok)
            throw SpoolWriteError("écriture du fichier temporaire impossible: " + std::string(std::strerror(error)), error);
        files_.push_back(std::move(spooled));
    } else {
        // fields_ is a multimap, so repeated names keep all their values.
        fields_.emplace(current_->name, std::move(field_value_));
    }
    current_.reset();
}

void MultipartSpooler::finish(Request& request) {
    // A body cut short never reached the closing delimiter, though the parser raised no error for
    // it. The fields replace request.form, while the files are added to those already in
    // request.files.
    if (!parser_.done()) throw MultipartError("corps multipart incomplet");
    request.form = std::move(fields_);
    for (auto& f : files_) request.files.push_back(std::move(f));
    files_.clear();
}

}  // namespace zorvel::http
