#include "access/password_rules.hpp"

#include "access/access_messages.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace zorvel::access {

namespace {

// The passwords of ten characters or more that lead the published lists of leaked passwords, and
// the studio's own obvious ones: a guesser tries these before anything else. Compared without
// regard to ASCII case.
constexpr std::array<std::string_view, 60> COMMON = {
    "1234567890",   "12345678910",  "123456789012", "0123456789",   "9876543210",   "1234567890a",
    "1q2w3e4r5t",   "1q2w3e4r5t6y", "qwertyuiop",   "qwertyuiop1",  "azertyuiop",   "azertyuiop1",
    "1qaz2wsx3edc", "qazwsxedcrfv", "asdfghjkl1",   "zxcvbnm123",   "qwerty12345",  "qwerty123456",
    "azerty12345",  "azerty123456", "password12",   "password123",  "password1234", "passw0rd123",
    "motdepasse",   "motdepasse1",  "motdepasse123", "iloveyou123", "football123",  "1111111111",
    "0000000000",   "aaaaaaaaaa",   "abcdefghij",   "abcd123456",   "abc1234567",   "a123456789",
    "1234554321",   "1122334455",   "1234512345",   "123123123123", "5555555555",   "7777777777",
    "princess123",  "sunshine123",  "welcome123",   "letmein123",   "administrator", "admin12345",
    "admin123456",  "changeme123",  "superman123",  "dragon1234",   "zorvel1234",   "zorvelstudio",
    "fitness123",   "fitness2024",  "fitnessstudio", "studio12345", "coach12345",   "bienvenue1",
};

std::size_t characters(std::string_view text) {
    // Continuation bytes of UTF-8 do not start a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::optional<std::string> password_refusal(std::string_view password) {
    if (characters(password) < MIN_PASSWORD_CHARACTERS) return std::string(messages::PASSWORD_TOO_SHORT);
    const auto lower = ascii_lower(password);
    if (std::find(COMMON.begin(), COMMON.end(), lower) != COMMON.end()) return std::string(messages::PASSWORD_TOO_COMMON);
    // One character repeated is as weak as any list entry.
    if (std::all_of(password.begin(), password.end(), [&](char c) { return c == password.front(); }))
        return std::string(messages::PASSWORD_TOO_COMMON);
    return std::nullopt;
}

}  // namespace zorvel::access
