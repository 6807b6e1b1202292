/*
 * Names each directory from the process id and a counter, so neither parallel test programs nor
 * several instances in one program collide.
 */
#pragma once
//! A fresh directory for one test, removed afterwards.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace zorvel::testing {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               ("zorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A former process with the same id may have left files here.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace zorvel::testing
