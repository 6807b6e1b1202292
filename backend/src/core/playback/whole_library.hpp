#pragma once
//! The name under which the whole radio library plays as one playlist (it has no playlist id);
//! the radio commands and the schedules both load it.

namespace zorvel::core {

inline constexpr const char* WHOLE_LIBRARY_PLAYLIST_NAME = "Toute la bibliothèque";

}  // namespace zorvel::core
