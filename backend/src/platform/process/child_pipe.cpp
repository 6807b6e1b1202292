/*
 * Owns both descriptors of a pipe; -1 marks a closed end, which makes closing repeatable and lets
 * the destructor run after either end was closed early.
 */
#include "platform/process/child_pipe.hpp"

#include "platform/process/process.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvel::process::detail {

ChildPipe::ChildPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        // Saved first, because building the message may change errno.
        const int error_number = errno;
        throw StartError(std::string("Impossible de créer un tube pour un programme : ") + std::strerror(error_number),
                         error_number);
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
}

ChildPipe::~ChildPipe() {
    close_write_end();
    close_read_end();
}

void ChildPipe::close_write_end() noexcept {
    if (write_fd_ >= 0) {
        ::close(write_fd_);
        write_fd_ = -1;
    }
}

void ChildPipe::close_read_end() noexcept {
    if (read_fd_ >= 0) {
        ::close(read_fd_);
        read_fd_ = -1;
    }
}

bool ChildPipe::drain_into(std::string& sink) {
    char buffer[65536];
    const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // True means "not finished", not "data arrived": an interrupted or empty read leaves the pipe
    // open for another call.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    // Reached at end of file (n is 0) or on another error.
    close_read_end();
    return false;
}

}  // namespace zorvel::process::detail
