#include "admin/scratch_files.hpp"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zorvel::admin {

namespace fs = std::filesystem;

fs::path scratch_file(const fs::path& dir, std::string_view prefix, std::string_view extension) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return dir / fmt::format("{}-{:016x}{}", prefix, random(), extension);
}

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("lecture de " + file.string() + " impossible");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

RemoveOnExit::~RemoveOnExit() {
    std::error_code ignored;
    for (const auto& f : files) fs::remove(f, ignored);
}

}  // namespace zorvel::admin
