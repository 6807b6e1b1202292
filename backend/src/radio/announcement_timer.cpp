#include "radio/announcement_timer.hpp"

#include "core/db/enums.hpp"
#include "core/db/session.hpp"
#include "core/store/announcement_store.hpp"
#include "core/service/loop_hop.hpp"
#include "platform/logging/logging.hpp"
#include "platform/scheduler/local_zone.hpp"
#include "platform/scheduler/time_zone.hpp"
#include "radio/announcement_choice.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

namespace zorvel::radio {

namespace asio = boost::asio;
namespace rule_type = db::radio_announcement_rule_type;

namespace {

auto log() { return logging::get("zorvel.radio"); }

std::vector<TimedRule> read_timed_rules(const std::shared_ptr<db::Engine>& engine) {
    db::Session session(engine);
    std::vector<TimedRule> rules;
    for (auto& rule : store::enabled_announcement_rules(session, {rule_type::every_x_minutes, rule_type::fixed_times}))
        rules.push_back({rule.id, std::move(rule.rule_type), rule.interval_minutes, std::move(rule.times_of_day)});
    return rules;
}

}  // namespace

// What the running task shares with its owner: the owner may stop it while a check waits on the workers.
struct AnnouncementTimer::Task {
    explicit Task(const asio::any_io_executor& loop) : timer(loop) {}
    asio::steady_timer timer;
    bool stopped = false;
    bool finished = false;
    // Asleep without a deadline: the last check found no time-based rule.
    bool waiting_for_rules = false;
    // Counts rule changes, so that a check whose read raced with a change does not fall asleep on
    // the rules it read before it.
    std::uint64_t rules_generation = 0;
};

LocalMinute local_minute(scheduler::Instant now, const scheduler::TimeZone* zone) {
    using namespace std::chrono;
    const auto local = zone->to_local(floor<seconds>(now));
    const auto day = floor<days>(local);
    const year_month_day ymd{sys_days(day.time_since_epoch())};
    const hh_mm_ss<seconds> time{local - day};
    const auto hhmm = fmt::format("{:02}:{:02}", time.hours().count(), time.minutes().count());
    return {hhmm, fmt::format("{:04}-{:02}-{:02} {}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                              static_cast<unsigned>(ymd.day()), hhmm)};
}

AnnouncementTimer::AnnouncementTimer(RadioPlaybackManager& radio, AnnouncementTimerOptions options)
    : radio_(radio), options_(std::move(options)) {
    if (!options_.zone) options_.zone = scheduler::local_zone();
    if (!options_.random) options_.random = synchronized_random_source(entropy_random_source());
}

AnnouncementTimer::~AnnouncementTimer() {
    if (task_) task_->stopped = true;
}

bool AnnouncementTimer::running() const { return task_ && !task_->finished; }

void AnnouncementTimer::start() {
    if (running()) return;
    task_ = std::make_shared<Task>(options_.loop);
    asio::co_spawn(options_.loop, run(task_), asio::detached);
}

void AnnouncementTimer::stop() {
    if (!task_) return;
    // Cancelling the timer alone is not enough: a check may be waiting on the workers, and must not
    // play anything once it resumes.
    task_->stopped = true;
    task_->timer.cancel();
    task_.reset();
}

void AnnouncementTimer::rules_changed() {
    if (!task_) return;
    ++task_->rules_generation;
    if (task_->waiting_for_rules) {
        task_->waiting_for_rules = false;
        task_->timer.cancel();
    }
}

bool AnnouncementTimer::waiting_for_rules() const { return task_ && task_->waiting_for_rules; }

double AnnouncementTimer::monotonic_seconds() const {
    const auto now = options_.clock ? options_.clock->now().time_since_epoch()
                                    : std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

asio::awaitable<void> AnnouncementTimer::run(std::shared_ptr<Task> task) {
    while (!task->stopped) {
        if (task->waiting_for_rules)
            task->timer.expires_at(asio::steady_timer::time_point::max());
        else
            task->timer.expires_after(options_.check_interval);
        // A cancelled wait is either the stop or a change of the rules waking the sleeping timer.
        co_await task->timer.async_wait(asio::as_tuple(asio::use_awaitable));
        if (task->stopped) break;
        try {
            co_await check_rules(task);
        } catch (const std::exception& e) {
            log()->error("Vérification des règles de rappels échouée : {}", e.what());
        }
    }
    task->finished = true;
}

asio::awaitable<void> AnnouncementTimer::check_rules(const std::shared_ptr<Task>& task) {
    // Nothing is evaluated or recorded while an announcement plays.
    if (radio_.state().current_announcement) co_return;
    // The work captures only `this` (the pools are joined before the timer goes): g++ 12 destroys the
    // work lambda that on_workers hands to co_spawn inside its co_await twice, which only a capture
    // without a destructor survives.
    const auto generation = task->rules_generation;
    const auto rules = co_await core::on_workers(options_.workers, [this] { return read_timed_rules(options_.engine); });
    if (task->stopped) co_return;
    if (rules.empty()) {
        task->waiting_for_rules = task->rules_generation == generation;
        co_return;
    }
    const auto now = options_.clock ? options_.clock->now()
                                    : std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    if (!memory_.take_due_rule(rules, monotonic_seconds(), local_minute(now, options_.zone))) co_return;
    // A due rule with no enabled announcement is used up all the same.
    const auto announcement = co_await core::on_workers(options_.workers, [this] {
        db::Session session(options_.engine);
        return random_enabled_announcement(session, options_.random);
    });
    if (task->stopped || !announcement) co_return;
    radio_.play_announcement(*announcement, AnnouncementMode::duck);
}

}  // namespace zorvel::radio
