#include "media/utf8_text.hpp"

#include "platform/text/utf8.hpp"

#include <cctype>
#include <locale.h>
#include <wctype.h>

namespace zorvel::media {
namespace {

locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_unicode_alnum(char32_t cp) {
    if (cp < 0x80) return std::isalnum(static_cast<unsigned char>(cp)) != 0;
    if (const auto locale = utf8_locale(); locale != static_cast<locale_t>(nullptr)) {
        return iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
    }
    return cp >= 0xC0 && cp != 0xD7 && cp != 0xF7;  // Latin letters and beyond, without the tables
}

std::string fold_case(std::string_view text) {
    const auto locale = utf8_locale();
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = text::decode_utf8(text, i);
        const char32_t cp = sequence.code_point;
        i += sequence.length;
        if (cp < 0x80) out.push_back(static_cast<char>(std::tolower(static_cast<int>(cp))));
        else if (locale != static_cast<locale_t>(nullptr))
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)));
        else append_utf8(out, cp);
    }
    return out;
}

}  // namespace zorvel::media
