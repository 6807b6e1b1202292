#pragma once
//! First step of the entry program: a process started without a console still gets its streams.

namespace zorvel::config {

/// Attaches each missing standard input, output or error stream to the null device, so that a
/// windowless start of the packaged build can print and log without failing. Call it before
/// anything else runs.
void attach_missing_standard_streams();

}  // namespace zorvel::config
