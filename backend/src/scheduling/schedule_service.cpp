/*
 * Keeps the timer's jobs in step with the schedules and carries out what a job stands for when it
 * fires. Arming turns each active schedule into a trigger, and a later change goes through the
 * same sync_schedule_job. A job holds only the schedule's id: when it fires, the work moves to the
 * workers, reads the row again, applies an override of the day and launches the target. Jobs exist
 * only between arm_timer and stop_timer, and outside that span the sync and remove calls do
 * nothing. Around this, the start takes up classes that a hard stop cut off and can start default
 * radio music.
 */
#include "scheduling/schedule_service.hpp"

#include "core/db/enums.hpp"
#include "platform/logging/logging.hpp"
#include "platform/scheduler/local_zone.hpp"
#include "scheduling/deferred_action.hpp"
#include "scheduling/schedule_store.hpp"
#include "scheduling/scheduled_class.hpp"
#include "scheduling/recurrence_rule.hpp"

#include <boost/asio/post.hpp>

namespace zorvel::scheduling {

namespace {

auto log() { return logging::get("zorvel.scheduler"); }

}  // namespace

// Fills in what the options leave empty. clock_ and zone_ are initialised from options_, which
// works because options_ is declared before them in the class.
ScheduleService::ScheduleService(ScheduleServiceOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<scheduler::SystemClock>()),
      zone_(options_.zone ? options_.zone : scheduler::local_zone()) {
    if (!options_.launch.loop) options_.launch.loop = options_.executor;
    // The callback holds its own shared_ptr to the watch, so it stays valid wherever the launch
    // context is copied. It takes the place of a launched callback already set in the options.
    if (options_.classes) {
        options_.launch.launched = [classes = options_.classes](core::Channel channel, std::string_view type,
                                                                std::int64_t id, const live::CinemaState& state) {
            classes->launched(channel, type, id, state);
        };
    }
}

// Without workers the work runs at once and its exceptions reach the caller. On the workers nobody
// waits for the result, so exceptions are caught and logged there; one that escaped would leave
// through the thread that runs the pool.
void ScheduleService::run_job(std::function<void()> work) {
    if (!options_.workers) {
        work();
        return;
    }
    boost::asio::post(options_.workers, [work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            log()->error("Erreur dans une tâche de programmation : {}", e.what());
        }
    });
}

std::vector<ScheduleRecord> ScheduleService::load_active_schedules() const {
    db::Session session(options_.engine);
    return active_schedules(session);
}

// The timer must exist before the loop, since sync_schedule_job ignores every call while timer_ is
// null. The logged number counts the schedules handed in, even those that got no job, such as a
// one-time schedule already past.
void ScheduleService::arm_timer(const std::vector<ScheduleRecord>& schedules) {
    timer_ = std::make_unique<scheduler::JobTimer>(options_.executor, clock_);
    timer_->start();
    for (const auto& schedule : schedules) sync_schedule_job(schedule);
    log()->info("Scheduler démarré, {} programmation(s) active(s) rechargée(s)", schedules.size());
}

void ScheduleService::take_up_cut_off_classes() {
    if (!options_.classes) return;
    // The watch is started first, so that it is running when a class launched again below is
    // reported to it.
    options_.classes->start();
    resume_cut_off_classes();
}

void ScheduleService::start_scheduler() {
    arm_timer(load_active_schedules());
    take_up_cut_off_classes();
}

// Sorts the classes left over from a hard stop by their age. One that is too old and has no saved
// video is neither launched nor offered for resume.
void ScheduleService::resume_cut_off_classes() {
    db::Session session(options_.engine);
    for (const auto& cut : take_scheduled_classes(session)) {
        // The cast drops fractions of a second, so a class launched 60.9 s ago counts as 60 and is
        // still launched again, while one from 61 s ago is not.
        const auto since = std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - cut.launched_at);
        if (since <= MISFIRE_GRACE_SECONDS) {
            log()->info("Programmation ({} {}) relancée sur '{}' : le service s'est arrêté brutalement {} s après "
                        "son lancement",
                        cut.target_type, cut.target_id, cut.channel, since.count());
            // Copies cut and opens a new session, because the work may run on another thread after
            // this loop and its session are gone.
            run_job([this, cut] {
                db::Session launch_session(options_.engine);
                launch_target(launch_session, options_.launch, cut.target_type, cut.target_id,
                              core::cinema_channel_or_cable(cut.channel));
            });
        } else if (cut.video_id) {
            remember_interrupted_video(session, cut.channel, *cut.video_id, cut.position_seconds,
                                       store::CAUSE_SERVICE_INTERRUPTED);
            log()->info("Cours programmé ({} {}) coupé par un arrêt brutal du service sur '{}' : reprise proposée "
                        "(vidéo {} à {:.1f} s)",
                        cut.target_type, cut.target_id, cut.channel, *cut.video_id, cut.position_seconds.value_or(0.0));
        }
    }
}

// The watch is told to stop even when the timer never ran. Resetting timer_ makes running() false
// and turns later sync calls into no-ops.
void ScheduleService::stop_timer() {
    if (options_.classes) options_.classes->stop_following();
    if (!timer_) return;
    timer_->shutdown();
    timer_.reset();
}

void ScheduleService::clear_class_marks() {
    if (options_.classes) options_.classes->clear_marks();
}

void ScheduleService::stop_scheduler() {
    stop_timer();
    clear_class_marks();
}

void ScheduleService::sync_schedule_job(const ScheduleRecord& schedule) {
    // Nothing is lost by ignoring the call: the next start reads the schedules from the table
    // again.
    if (!timer_) {
        log()->debug("Scheduler non démarré : synchronisation ignorée ({})", job_id(schedule.id));
        return;
    }
    if (!schedule.active) {
        remove_jobs(schedule.id);
        return;
    }
    std::unique_ptr<scheduler::Trigger> trigger;
    if (!schedule.recurring()) {
        // A run_at equal to the current time counts as past and gets no job. An older job of the
        // same schedule goes too, so moving run_at into the past cannot leave the former time
        // armed.
        if (!schedule.run_at || *schedule.run_at <= clock_->now()) {
            remove_jobs(schedule.id);
            return;
        }
        trigger = std::make_unique<scheduler::OneShotTrigger>(*schedule.run_at);
    } else {
        // The error stays here so that one unreadable rule does not stop arm_timer from arming the
        // rest. Removing the jobs keeps the schedule from running on by its previous rule.
        try {
            trigger = build_cron_trigger(schedule.recurrence_rule, zone_);
        } catch (const std::exception& e) {
            log()->error("Programmation {} ignorée : règle de récurrence invalide ({})", schedule.id, e.what());
            remove_jobs(schedule.id);
            return;
        }
    }
    // Only the id is captured, not the record, so a run works from the row as it is at that
    // moment. The scheduled time is passed on because the run may start late.
    timer_->add_job(job_id(schedule.id), std::move(trigger),
                    [this, id = schedule.id](Instant scheduled) { run_job([=, this] { fire_schedule(id, scheduled); }); },
                    MISFIRE_GRACE_SECONDS);
    sync_end_job(schedule);
}

// Only a recurring radio playlist with an end time, and not in 24/7 mode, has an end job. The
// other paths remove the job, so a schedule switched to another target type or stripped of its end
// time does not keep its old one.
void ScheduleService::sync_end_job(const ScheduleRecord& schedule) {
    if (!schedule.active || schedule.target_type != db::schedule_target_type::radio_playlist || !schedule.recurring()) {
        remove_end_schedule_job(schedule.id);
        return;
    }
    RecurrenceRule rule;
    try {
        rule = parse_recurrence_rule(schedule.recurrence_rule);
    } catch (const std::exception&) {
        remove_end_schedule_job(schedule.id);
        return;
    }
    if (rule.mode == MODE_24_7 || !rule.end_time) {
        remove_end_schedule_job(schedule.id);
        return;
    }
    std::unique_ptr<scheduler::Trigger> trigger;
    try {
        // The end fires on the same weekdays as the start: days 0 and 2 with an end of "12:00"
        // give Monday and Wednesday at noon. This fits because windows across midnight are not
        // supported.
        trigger = weekly_trigger(rule.days_of_week, *rule.end_time, zone_);
    } catch (const std::exception& e) {
        log()->error("Programmation {} : heure de fin invalide ({}), fenêtre radio sans fin", schedule.id, e.what());
        remove_end_schedule_job(schedule.id);
        return;
    }
    timer_->add_job(job_id_end(schedule.id), std::move(trigger),
                    [this, id = schedule.id](Instant) { run_job([=, this] { fire_schedule_end(id); }); },
                    MISFIRE_GRACE_SECONDS);
}

void ScheduleService::remove_schedule_job(std::int64_t schedule_id) {
    if (!timer_) return;
    remove_jobs(schedule_id);
}

void ScheduleService::remove_end_schedule_job(std::int64_t schedule_id) {
    if (!timer_) return;
    timer_->remove_job(job_id_end(schedule_id));
}

// Dereferences timer_ without a check, so callers must first make sure that the timer exists.
void ScheduleService::remove_jobs(std::int64_t schedule_id) {
    timer_->remove_job(job_id(schedule_id));
    remove_end_schedule_job(schedule_id);
}

// The row may have been deleted or switched off since the job was armed, and then the run ends
// without a launch.
void ScheduleService::fire_schedule(std::int64_t schedule_id, Instant scheduled) {
    db::Session session(options_.engine);
    const auto schedule = find_schedule(session, schedule_id);
    if (!schedule || !schedule->active) return;
    std::string target_type = schedule->target_type;
    std::int64_t target_id = schedule->target_id;
    if (schedule->recurring()) {
        // The day of the scheduled time, not of the (possibly late) start of the run.
        const auto day = date_text(local_date(scheduled, zone_));
        // The day is taken in the service's zone: a run at 23:30 UTC on the 6th in a zone one hour
        // ahead looks for the override of the 7th.
        if (const auto ov = find_override_on(session, schedule_id, day)) {
            if (ov->action == db::override_action::cancelled) {
                log()->info("Programmation {} : occurrence du {} annulée (override), non lancée", schedule_id, day);
                return;
            }
            // A replacement that lacks its type or id is passed over, and the schedule's own
            // target is launched.
            if (ov->action == db::override_action::replaced && ov->replacement_target_type &&
                ov->replacement_target_id) {
                target_type = *ov->replacement_target_type;
                target_id = *ov->replacement_target_id;
            }
        }
    } else {
        // Inactive from now on, whether or not the launch succeeds.
        deactivate_schedule(session, schedule_id);
        // Committed before the launch so that an exception from it cannot undo the change; a
        // restart then finds the schedule inactive and arms no job for it.
        session.commit();
    }
    // The channel stays that of the schedule, even when an override has replaced the target.
    launch_target(session, options_.launch, target_type, target_id, core::cinema_channel_or_cable(schedule->channel));
}

void ScheduleService::fire_schedule_end(std::int64_t schedule_id) {
    db::Session session(options_.engine);
    const auto schedule = find_schedule(session, schedule_id);
    if (!schedule || !schedule->active) return;
    restore_default_radio(session);
}

void ScheduleService::restore_default_radio(db::Session& session) {
    if (const auto playlist = default_radio_playlist(session)) {
        launch_radio_playlist(session, options_.launch.radio, playlist->first);
        return;
    }
    // Returns false when there was nothing to shuffle; only then is the radio stopped, so the
    // playlist of the ended window does not play on.
    if (launch_radio_shuffle_all(session, options_.launch.radio)) return;
    if (options_.launch.radio.available()) options_.launch.radio.stop();
}

// The setting, the availability and the idle state are checked before a session is opened. The
// idle check leaves music alone that is already playing, for example from a schedule that has just
// fired.
void ScheduleService::autostart_default_radio_playlist() {
    if (!options_.radio_autostart_on_boot()) return;
    const auto& radio = options_.launch.radio;
    if (!radio.available()) {
        log()->warn("Radio indisponible : auto-démarrage ignoré");
        return;
    }
    if (!radio.idle()) return;
    db::Session session(options_.engine);
    // The pair holds the playlist's id first and its name second; the id is launched and the name
    // only logged.
    if (const auto playlist = default_radio_playlist(session)) {
        log()->info("Auto-démarrage radio : playlist d'ambiance par défaut « {} »", playlist->second);
        launch_radio_playlist(session, radio, playlist->first);
        return;
    }
    if (launch_radio_shuffle_all(session, radio)) {
        log()->info("Auto-démarrage radio : aucune playlist par défaut → toute la bibliothèque en aléatoire");
    } else {
        log()->info("Auto-démarrage radio : bibliothèque vide, rien à lancer");
    }
}

}  // namespace zorvel::scheduling
