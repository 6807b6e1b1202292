#include "app/lifecycle.hpp"

#include "platform/logging/logging.hpp"

namespace zorvel::app {

void Lifecycle::run_start() {
    for (const auto& [name, step] : start_) {
        try {
            step();
        } catch (const std::exception& e) {
            logging::get("zorvel.app")->error("Échec du démarrage à l'étape {} : {}", name, e.what());
            throw;
        }
    }
}

void Lifecycle::run_stop() {
    for (const auto& [name, step] : stop_) {
        try {
            step();
        } catch (const std::exception& e) {
            logging::get("zorvel.app")->error("Échec de l'arrêt à l'étape {} : {}", name, e.what());
            return;
        }
    }
}

std::vector<std::string> Lifecycle::start_names() const {
    std::vector<std::string> names;
    for (const auto& s : start_) names.push_back(s.name);
    return names;
}

std::vector<std::string> Lifecycle::stop_names() const {
    std::vector<std::string> names;
    for (const auto& s : stop_) names.push_back(s.name);
    return names;
}

}  // namespace zorvel::app
