#pragma once
//! Taking over the spooled file of an upload, under a generated name that keeps its extension.

#include "platform/http/http_types.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvel::media {

struct SpooledUpload {
    std::filesystem::path path;  // in the temporary directory, "upload_<32 hex><ext>"
    std::string filename;        // as the client gave it: for titles and messages, never for paths
};

/// The `file` part of the form, taken over from the server. The spool file gets the lower-cased
/// extension of the given name, cleaned to letters and digits, since the importer judges the
/// container by it. A missing part answers 422; a failure to take the file over answers 400
/// with its text, after logging it under `failure_line`.
SpooledUpload take_upload(http::Request& req, std::string_view failure_line);

/// The lower-cased extension of a client's file name cleaned to letters and digits (".mp3"), or
/// "" when nothing usable is left: the only part of such a name that reaches a disk name.
std::string safe_extension(std::string_view filename);

/// The client's file name without any directory part, whichever separator its system uses.
std::string client_base_name(const std::string& name);

/// The form field, or none when absent or empty.
std::optional<std::string> non_empty_form_value(const http::Request& req, std::string_view field);

}  // namespace zorvel::media
