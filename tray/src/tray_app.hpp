//! The tray program from start to "Quitter".
#pragma once

namespace zorvel::tray {

/// Opens the administration page and ends at once when a back end already answers; otherwise sets up
/// the desktop integration, supervises the back end and shows the icon until "Quitter".
int run(int argc, char** argv);

}  // namespace zorvel::tray
