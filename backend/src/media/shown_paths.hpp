#pragma once
//! Messages that reach a person (an import job's error, a refusal) without the server's folders.

#include <string>
#include <string_view>

namespace zorvel::media {

/// `text` with every absolute path of two or more parts cut down to its last part, as tools and
/// file-system errors write them ("/srv/zorvel/data/tmp/upload_3f….mp4: Invalid data" becomes
/// "upload_3f….mp4: Invalid data"): the name still tells which file, the folders of the machine
/// are nobody's business on a phone of the studio network.
std::string without_server_paths(std::string_view text);

}  // namespace zorvel::media
