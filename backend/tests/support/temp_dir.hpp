#pragma once
//! A fresh directory for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace zorvel::test {

class TempDir {
public:
    /// `prefix` names the folder in /tmp, so that one left behind by a crash tells whose it was.
    explicit TempDir(const std::string& prefix = "zorvel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Writes `content` to `file`, creating its directory.
void write_file(const std::filesystem::path& file, const std::string& content);
std::string read_file(const std::filesystem::path& file);

}  // namespace zorvel::test
