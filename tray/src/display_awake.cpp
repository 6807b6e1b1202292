/*
 * Translates one on/off switch into each platform's own mechanism. The flags and arguments come
 * from pure functions, and only the last function acts, through the Host it is given.
 */
#include "display_awake.hpp"

namespace zorvel::tray {

unsigned long execution_state_flags(bool enabled) {
    // ES_CONTINUOUS makes the request last until the same thread's next such call; passed alone,
    // it clears the earlier request.
    return enabled ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
}

QStringList xset_arguments(bool enabled) {
    return enabled ? QStringList{QStringLiteral("s"), QStringLiteral("off"), QStringLiteral("-dpms")}
                   : QStringList{QStringLiteral("s"), QStringLiteral("default"), QStringLiteral("+dpms")};
}

void set_display_always_on(Host& host, Platform platform, bool enabled) {
    switch (platform) {
        case Platform::Windows:
            host.set_thread_execution_state(execution_state_flags(enabled));
            break;
        case Platform::Linux:
            if (const auto xset = host.find_program(QStringLiteral("xset"))) host.run_quietly(*xset, xset_arguments(enabled));
            break;
        case Platform::MacOS:
        case Platform::Other:
            break;
    }
}

}  // namespace zorvel::tray
