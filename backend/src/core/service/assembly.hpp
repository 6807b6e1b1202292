#pragma once
//! What each subsystem attaches to the service: routes into the groups it owns, and its steps of
//! the start and stop sequences. The application names the order of both once.

#include "platform/http/router.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::core {

/// Where a step of the start or stop sequence runs. Database and disk work runs on the workers,
/// never on the loop; whatever the loop owns (the live states, their timers, the schedule timer)
/// is touched on the loop.
enum class StepThread { workers, loop };

struct SequenceStep {
    std::string name;
    StepThread thread = StepThread::workers;
    std::function<void()> run;
};

/// The order is the application's: a route of an earlier group wins when two routes match the same
/// path and method, and a start step may rely on the ones before it. Subsystems fill the slots by
/// name, each in its own attach function, so that a new route group is one function in its
/// subsystem plus one name in the order. A name outside the order, a slot filled twice or a step
/// left unfilled is a wiring mistake, reported when the service is assembled rather than found
/// missing at run time.
class Assembly {
public:
    Assembly(std::vector<std::string> group_order, std::vector<std::string> start_order,
             std::vector<std::string> stop_order);

    /// The route group of this name, to add routes to.
    http::RouteGroup& group(std::string_view name);
    void on_start(std::string_view name, StepThread thread, std::function<void()> run);
    void on_stop(std::string_view name, StepThread thread, std::function<void()> run);

    /// The groups in their order; throws std::logic_error naming a group nobody filled.
    std::vector<http::RouteGroup> take_route_groups();
    /// The steps in their order; throws std::logic_error naming a step nobody registered.
    std::vector<SequenceStep> take_start_steps();
    std::vector<SequenceStep> take_stop_steps();

private:
    struct Slots {
        std::string what;
        std::vector<SequenceStep> steps;  // in order; run empty until registered
    };
    static void fill(Slots& slots, std::string_view name, StepThread thread, std::function<void()> run);
    static std::vector<SequenceStep> take(Slots& slots);

    std::vector<http::RouteGroup> groups_;
    std::vector<bool> group_used_;
    Slots start_{"étape de démarrage", {}};
    Slots stop_{"étape d'arrêt", {}};
};

}  // namespace zorvel::core
