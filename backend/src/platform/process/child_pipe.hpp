#pragma once
//! A pipe from a child's output stream to us, with both ends closed on every path.

#include <string>

namespace zorvel::process::detail {

class ChildPipe {
public:
    /// Creates the pipe with close-on-exec on both ends, so that children started at the same
    /// time by other threads never inherit it (an inherited write end would hide the end of file).
    ChildPipe();
    ~ChildPipe();
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;

    int read_fd() const noexcept { return read_fd_; }
    int write_fd() const noexcept { return write_fd_; }
    void close_write_end() noexcept;
    void close_read_end() noexcept;

    /// Appends what is available to `sink`. Returns false once the pipe reached end of file
    /// (or failed); the read end is then closed.
    bool drain_into(std::string& sink);

private:
    int read_fd_ = -1;
    int write_fd_ = -1;
};

}  // namespace zorvel::process::detail
