#pragma once
//! SIGTERM and SIGINT (a desktop session ending, Ctrl+C) handled like "Quitter": the back end is
//! ended in order instead of being left serving without anyone supervising it.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zorvel::tray {

/// While it exists, SIGTERM and SIGINT call `on_signal` on the thread of the event loop (one call
/// per signal; the handler itself only writes a byte to a pipe the loop watches).
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> on_signal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> on_signal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zorvel::tray
