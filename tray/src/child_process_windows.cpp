/*
 * Controls the child through its process handle, which start() obtains and the destructor closes.
 * One thread blocks on the handle without the lock and then records the exit status under it.
 * Because the handle stays signalled once the process has ended, has_ended() is right even before
 * that status is recorded.
 */
#include "child_process.hpp"

#include <windows.h>

#include <string>

namespace zorvel::tray {

struct ChildProcess::Native {
    HANDLE process = nullptr;
};

ChildProcess::ChildProcess(long long pid, std::unique_ptr<Native> native) : pid_(pid), native_(std::move(native)) {}

ChildProcess::~ChildProcess() {
    if (native_->process != nullptr) CloseHandle(native_->process);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const QStringList& command, QString& error) {
    if (command.isEmpty()) {
        error = QStringLiteral("commande vide");
        return nullptr;
    }
    // CreateProcessW may write into its command-line buffer, so the line has to be a modifiable
    // string.
    std::wstring line = windows_command_line(command).toStdWString();
    const std::wstring program = command.front().toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Naming the program separately keeps Windows from guessing where a path with spaces ends.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW_FLAG, nullptr,
                        nullptr, &startup, &info)) {
        error = QStringLiteral("CreateProcess a échoué (code %1)").arg(GetLastError());
        return nullptr;
    }
    // The thread handle is not used, and each restart would leak one if it stayed open.
    CloseHandle(info.hThread);
    auto native = std::make_unique<Native>();
    native->process = info.hProcess;
    return std::unique_ptr<ChildProcess>(new ChildProcess(info.dwProcessId, std::move(native)));
}

int ChildProcess::wait_for_exit() {
    // Taking the lock before this wait would make request_termination() block until the child
    // ended by itself.
    WaitForSingleObject(native_->process, INFINITE);
    std::lock_guard guard(lock_);
    DWORD code = 0;
    GetExitCodeProcess(native_->process, &code);
    ended_ = true;
    exit_status_ = static_cast<int>(code);
    return exit_status_;
}

void ChildProcess::request_termination() {
    // The handle stays open until destruction, so the process id cannot have been recycled.
    std::lock_guard guard(lock_);
    // The 1 becomes the exit status that wait_for_exit() returns.
    if (!ended_) TerminateProcess(native_->process, 1);
}

bool ChildProcess::has_ended() {
    std::lock_guard guard(lock_);
    return ended_ || WaitForSingleObject(native_->process, 0) == WAIT_OBJECT_0;
}

}  // namespace zorvel::tray
