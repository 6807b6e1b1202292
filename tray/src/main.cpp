// ZorvelTray: starts and supervises ZorvelBackend from the desktop's system tray.
#include "tray_app.hpp"

int main(int argc, char** argv) { return zorvel::tray::run(argc, argv); }
