/*
 * Names the calling thread through each platform's own call.
 */
#include "thread_name.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace zorvel::tray {

void set_current_thread_name(const std::string& name) {
#if defined(_WIN32)
    SetThreadDescription(GetCurrentThread(), std::wstring(name.begin(), name.end()).c_str());
#elif defined(__APPLE__)
    pthread_setname_np(name.c_str());
#else
    // A longer name would be refused, not shortened: "zorvel-open-browser" becomes
    // "zorvel-open-bro".
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

}  // namespace zorvel::tray
