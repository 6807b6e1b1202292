#pragma once
//! A peer that goes away must never end the service.

namespace zorvel::process {

/// Sets SIGPIPE to be ignored for the whole process, so that a write to a socket or pipe whose
/// reader has gone fails with EPIPE where it is made instead of killing the service. sendfile(2)
/// takes no MSG_NOSIGNAL, and a shell or the tray start the service with the default action (only
/// systemd ignores the signal for its services). Children get the default action back before
/// they run (see spawn.cpp).
void ignore_broken_pipes();

}  // namespace zorvel::process
