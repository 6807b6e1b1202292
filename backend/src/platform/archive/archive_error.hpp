#pragma once
//! The one failure type of the archive reader; its message is French and ready for a user.

#include <stdexcept>
#include <string>

namespace zorvel::archive {

class ArchiveError : public std::runtime_error {
public:
    enum class Reason {
        invalid,           // not a ZIP, damaged, encrypted or unreadable
        duplicate_name,    // two entries stored under exactly the same name
        too_many_entries,  // more entries than the limits allow
        too_large,         // more uncompressed bytes than the limits allow
        suspicious_ratio,  // an entry expands far more than data can, or more than it declared
        no_space,          // the destination volume cannot hold the extracted files
        write_failed,      // the destination could not be written
    };

    ArchiveError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

}  // namespace zorvel::archive
