#pragma once
//! Names of what the audio imports write in the temporary directory while they work: archive
//! extractions, batches of uploaded files and extracted cover pictures. Each is followed by 32
//! hexadecimal digits, so that the start-up pass can tell them again from anything else there.

#include <string_view>

namespace zorvel::media::work_folders {

inline constexpr std::string_view RADIO_ARCHIVE = "radio_zip_";
inline constexpr std::string_view COURSE_ARCHIVE = "audio_zip_";
inline constexpr std::string_view RADIO_UPLOAD = "radio_upload_";
inline constexpr std::string_view COURSE_UPLOAD = "audio_upload_";
/// A file, not a folder: the picture ffmpeg takes out of a track before it is shrunk into the covers.
inline constexpr std::string_view COVER_EXTRACT = "cover_extract_";

}  // namespace zorvel::media::work_folders
