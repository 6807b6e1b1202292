/*
 * Turns three ordered lists of names into empty slots, lets callers fill the slots by name, then
 * gives the contents back in the listed order. The constructor fixes the names, the calls in
 * between fill them, and the take functions check for gaps before moving the vectors out. Call
 * each take function once and last, since nothing is left to fill or take afterwards.
 */
#include "core/service/assembly.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace zorvel::core {

namespace {

std::vector<SequenceStep> named_slots(std::vector<std::string> names) {
    std::vector<SequenceStep> steps;
    for (auto& name : names) {
        // Compared before the push below, which moves the text out of name.
        for (const auto& step : steps)
            if (step.name == name) throw std::logic_error(fmt::format("étape « {} » nommée deux fois", name));
        steps.push_back({std::move(name), StepThread::workers, {}});
    }
    return steps;
}

}  // namespace

Assembly::Assembly(std::vector<std::string> group_order, std::vector<std::string> start_order,
                   std::vector<std::string> stop_order) {
    for (auto& name : group_order) {
        for (const auto& group : groups_)
            if (group.name() == name) throw std::logic_error(fmt::format("groupe « {} » nommé deux fois", name));
        groups_.emplace_back(std::move(name));
    }
    group_used_.assign(groups_.size(), false);
    start_.steps = named_slots(std::move(start_order));
    stop_.steps = named_slots(std::move(stop_order));
}

// A group may be asked for several times, unlike a step, and yields the same object each time. The
// reference holds because groups_ does not grow after the constructor. The flag records that the
// group was asked for, not that it received a route.
http::RouteGroup& Assembly::group(std::string_view name) {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].name() == name) {
            group_used_[i] = true;
            return groups_[i];
        }
    }
    throw std::logic_error(fmt::format("groupe de routes « {} » absent de l'ordre du service", name));
}

void Assembly::fill(Slots& slots, std::string_view name, StepThread thread, std::function<void()> run) {
    for (auto& step : slots.steps) {
        if (step.name != name) continue;
        // An empty function marks a free slot, so a step registered with an empty function still
        // counts as missing in take.
        if (step.run) throw std::logic_error(fmt::format("{} « {} » enregistrée deux fois", slots.what, name));
        step.thread = thread;
        step.run = std::move(run);
        return;
    }
    throw std::logic_error(fmt::format("{} « {} » absente de l'ordre du service", slots.what, name));
}

void Assembly::on_start(std::string_view name, StepThread thread, std::function<void()> run) {
    fill(start_, name, thread, std::move(run));
}

void Assembly::on_stop(std::string_view name, StepThread thread, std::function<void()> run) {
    fill(stop_, name, thread, std::move(run));
}

// The check covers the whole list before the move, so a throw leaves the slots as they were.
std::vector<SequenceStep> Assembly::take(Slots& slots) {
    for (const auto& step : slots.steps)
        if (!step.run) throw std::logic_error(fmt::format("{} « {} » jamais enregistrée", slots.what, step.name));
    return std::move(slots.steps);
}

std::vector<http::RouteGroup> Assembly::take_route_groups() {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (!group_used_[i])
            throw std::logic_error(fmt::format("groupe de routes « {} » jamais rempli", groups_[i].name()));
    return std::move(groups_);
}

std::vector<SequenceStep> Assembly::take_start_steps() { return take(start_); }

std::vector<SequenceStep> Assembly::take_stop_steps() { return take(stop_); }

}  // namespace zorvel::core
