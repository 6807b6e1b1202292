#pragma once
//! A file sink that rolls technical.log over to technical.log.1 ... technical.log.N
//! when the next line would bring it to the size limit.

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace zorvel::logging {

class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RotatingFileSink(std::filesystem::path path, std::size_t max_bytes, std::size_t backups);
    ~RotatingFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open();
    void rotate();

    std::filesystem::path path_;
    std::size_t max_bytes_;
    std::size_t backups_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zorvel::logging
