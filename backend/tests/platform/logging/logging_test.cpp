/*
 * Checks the log file as a reader would find it, and the two helpers that shape its lines. The
 * file tests follow one path: configure a file in a temporary folder, write through named loggers,
 * close the file, then read it back. The target file is shared state behind free functions, so
 * loggers obtained by name write to whatever was configured last. Closing comes before reading so
 * that the text compared is complete. The tests of level names and of escaping call their
 * functions directly and need no file.
 */
#include "platform/logging/logging.hpp"
#include "platform/logging/line_formatter.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Bytes are read unchanged, so line ends and UTF-8 sequences can be compared exactly.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


}  // namespace

TEST(Logging, LineHasLocalTimeLevelComponentAndMessage) {
    zorvel::test::TempDir dir("zorvel-log");
    const auto file = dir.path() / "technical.log";
    zorvel::logging::configure_file(file);
    zorvel::logging::get("zorvel.test")->warn("Base SQLite verrouillée, essai {}", 1);
    zorvel::logging::get("zorvel.test")->info("déjà là");
    zorvel::logging::close_file();

    const auto text = read_all(file);
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING zorvel\.test: Base SQLite verrouillée, essai 1\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO zorvel\.test: déjà là\n)");
    // The expression must match the whole text, so an extra line or a stray byte fails as surely
    // as a missing one.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(Logging, LevelNamesAreUpperCaseWords) {
    using zorvel::logging::level_name;
    EXPECT_EQ(level_name(spdlog::level::info), "INFO");
    EXPECT_EQ(level_name(spdlog::level::warn), "WARNING");
    EXPECT_EQ(level_name(spdlog::level::err), "ERROR");
}

TEST(Logging, RollsOverBeforeReachingTheLimitAndKeepsNumberedBackups) {
    zorvel::test::TempDir dir("zorvel-log");
    const auto file = dir.path() / "technical.log";
    zorvel::logging::configure_file(file, {.max_bytes = 400, .backups = 2});
    auto log = zorvel::logging::get("zorvel.rotate");
    // Each line takes 83 bytes ("é" counts for two), so four fit in 332 bytes and a fifth would
    // make 415, over the limit of 400. Forty lines therefore need ten files, far more than the
    // three that are kept.
    for (int i = 0; i < 40; ++i) log->info("ligne numéro {:03} avec un peu de texte", i);
    zorvel::logging::close_file();

    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir.path() / "technical.log.1"));
    EXPECT_TRUE(fs::exists(dir.path() / "technical.log.2"));
    EXPECT_FALSE(fs::exists(dir.path() / "technical.log.3"));
    for (const auto* name : {"technical.log", "technical.log.1", "technical.log.2"}) {
        EXPECT_LT(fs::file_size(dir.path() / name), 400u) << name;
    }
    // The newest lines stay in the file without a number; the numbered ones hold older text.
    EXPECT_NE(read_all(file).find("ligne numéro 039"), std::string::npos);
}

TEST(Logging, ControlCharactersInAMessageCannotForgeALine) {
    zorvel::test::TempDir dir("zorvel-log");
    const auto file = dir.path() / "technical.log";
    zorvel::logging::configure_file(file);
    // An archive entry name as an attacker would choose it, quoted in an ordinary message.
    const std::string name = "é\n2026-12-15 09:30:00,123 CRITICAL zorvel.app: FORGED\r\t\x1b[31m\x7f.mp3";
    zorvel::logging::get("zorvel.test")->error("Import échoué : entrée « {} »", name);
    zorvel::logging::close_file();

    const auto text = read_all(file);
    // The name contains a line feed of its own, so a count of one shows that only the end of the
    // record is a real line end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // The line feed appears as a backslash and "n", other controls as \x and two hex digits, while
    // the accented letters and quotation marks pass unchanged.
    EXPECT_TRUE(text.ends_with(" ERROR zorvel.test: Import échoué : entrée « é\\n2026-12-15 09:30:00,123 CRITICAL "
                               "zorvel.app: FORGED\\x0d\\x09\\x1b[31m\\x7f.mp3 »\n"))
        << text;
}

TEST(Logging, EscapingKeepsTextAndMarksEveryControl) {
    // The NUL case gives its length, 7, because a plain literal would end at the NUL. In the last
    // case 0x7f is escaped but 0x80 is kept, as bytes from 0x80 up belong to UTF-8 sequences.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain text, déjà vu ★ 日本", "plain text, déjà vu ★ 日本"},
        {"C:\\Musique\\a.mp3", "C:\\Musique\\a.mp3"},  // backslashes of paths stay readable
        {"a\nb\n", "a\\nb\\n"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x20\x7e\x7f\x80", "\\x01\\x1f ~\\x7f\x80"},
    };
    for (const auto& c : cases) {
        // A new buffer for each case, because the function adds to what the buffer already holds.
        spdlog::memory_buf_t out;
        zorvel::logging::append_escaped(c.in, out);
        // The buffer has no terminating NUL, so the string is built from pointer and size.
        EXPECT_EQ(std::string(out.data(), out.size()), c.out) << c.in;
    }
}
