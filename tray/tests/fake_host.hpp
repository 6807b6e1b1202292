//! A host that records what the tray asks of the system, for the platform decisions' tests.
#pragma once

#include "host.hpp"

#include <QSet>

#include <mutex>
#include <vector>

namespace zorvel::tray::testing {

// Requests that would change something are recorded in the order they arrive; the two lookups
// answer from the public fields and leave no record. Tests set those fields before the call and
// compare calls() after it.
class FakeHost : public Host {
public:
    struct Call {
        QString what;  // "run", "start", "open", "execution_state"
        QString program;
        QStringList arguments;
        // Compares all three fields, which lets tests compare whole lists of calls.
        bool operator==(const Call&) const = default;
    };

    QSet<QString> programs;            ///< names found on the search path, as /usr/bin/<name>
    int process_found_after = -1;      ///< find_process answers from this attempt on (-1: never)
    long long process_id = 4242;

    std::optional<QString> find_program(const QString& program) override {
        if (!programs.contains(program)) return std::nullopt;
        return QStringLiteral("/usr/bin/") + program;
    }
    void run_quietly(const QString& program, const QStringList& arguments) override {
        record({QStringLiteral("run"), program, arguments});
    }
    bool start_detached(const QString& program, const QStringList& arguments) override {
        record({QStringLiteral("start"), program, arguments});
        // Every start counts as successful, so a failed start cannot be played with this host.
        return true;
    }
    void open_url(const QUrl& url) override { record({QStringLiteral("open"), url.toString(), {}}); }
    void set_thread_execution_state(unsigned long flags) override {
        record({QStringLiteral("execution_state"), QString::number(flags), {}});
    }
    std::optional<long long> find_process(const QString&) override {
        // Counts from 0: with process_found_after at 2, the third lookup is the first to succeed.
        const int attempt = process_lookups++;
        if (process_found_after < 0 || attempt < process_found_after) return std::nullopt;
        return process_id;
    }

    // Returns a copy made under the lock, so the caller's list does not change if another call is
    // recorded.
    std::vector<Call> calls() const {
        std::lock_guard guard(lock);
        return calls_;
    }
    int process_lookups = 0;

private:
    void record(Call call) {
        std::lock_guard guard(lock);
        calls_.push_back(std::move(call));
    }
    // Mutable because calls() is const and still has to lock it.
    mutable std::mutex lock;
    std::vector<Call> calls_;
};

// GoogleTest finds this by the namespace of Call, so it must stay in the same one; it makes failed
// comparisons readable.
inline void PrintTo(const FakeHost::Call& call, std::ostream* out) {
    *out << call.what.toStdString() << " " << call.program.toStdString() << " ["
         << call.arguments.join(QLatin1Char(',')).toStdString() << "]";
}

}  // namespace zorvel::tray::testing
