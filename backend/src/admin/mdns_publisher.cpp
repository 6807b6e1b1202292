/*
 * Announces the host name and the HTTP service through Avahi, from a background thread so that the
 * caller is not held up. That thread builds the client and its entry group, starts Avahi's loop,
 * then sleeps until the group's callback reports an outcome, the timeout passes or a stop is
 * asked. Only a successful registration hands the loop and client over to the object; otherwise
 * the thread frees them itself. One mutex guards this handover, the stop flag and the group state,
 * so either the registration or stop() releases the Avahi objects, not both.
 */
#include "admin/mdns_publisher.hpp"

#include "admin/admin_messages.hpp"
#include "admin/deployment_profile.hpp"
#include "admin/local_address.hpp"
#include "platform/logging/logging.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <arpa/inet.h>
#include <pthread.h>

#include <fmt/format.h>

#include <stdexcept>

namespace zorvel::admin {

namespace {

auto log() { return logging::get("zorvel.mdns"); }

constexpr const char* SERVICE_NAME = "Zorvel";
constexpr const char* SERVICE_TYPE = "_http._tcp";

std::string avahi_text(int error) { return fmt::format("{} ({})", avahi_strerror(error), error); }

// The client's state is not followed; the outcome is read from the entry group's states.
void client_changed(AvahiClient*, AvahiClientState, void*) {}

// Avahi takes a plain function, so the publisher travels as the user pointer given to
// avahi_entry_group_new.
void group_changed(AvahiEntryGroup*, AvahiEntryGroupState state, void* publisher) {
    static_cast<MdnsPublisher*>(publisher)->note_group_state(state);
}

}  // namespace

void MdnsPublisher::start() {
    if (options_.profile == PROFILE_LINUX_HEADLESS) return;  // the appliance's own daemon publishes the name
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "zorvel-mdns");
        register_service();
    });
}

// Stores the state as well as waking the waiter: a result that arrives before register_service
// begins to wait is still found there.
void MdnsPublisher::note_group_state(int state) {
    {
        std::lock_guard lock(mutex_);
        group_state_ = state;
    }
    changed_.notify_all();
}

// Up to the end of the wait, the loop and client belong to this function, and every exit before
// the handover has to free what exists by then.
void MdnsPublisher::register_service() {
    const auto& host = options_.host_label;
    AvahiThreadedPoll* poll = avahi_threaded_poll_new();
    if (!poll) {
        log()->warn(messages::MDNS_UNAVAILABLE, "boucle Avahi indisponible", host);
        return;
    }
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), client_changed, nullptr, &error);
    if (!client) {
        // Avahi's daemon is the responder: a machine without one (or without its message bus)
        // fails the registration like a blocked network does, and says so in the same words.
        avahi_threaded_poll_free(poll);
        log()->warn(messages::MDNS_FAILED, host, avahi_text(error));
        return;
    }
    try {
        // No time limit is needed because this runs on the registration's own thread.
        const auto address = detect_local_address(std::nullopt);
        if (!address) throw std::runtime_error("aucune adresse IPv4 locale vers le réseau");
        AvahiAddress avahi_address{};
        if (!avahi_address_parse(address->c_str(), AVAHI_PROTO_INET, &avahi_address))
            throw std::runtime_error("adresse illisible " + *address);
        AvahiEntryGroup* group = avahi_entry_group_new(client, group_changed, this);
        if (!group) throw std::runtime_error(avahi_text(avahi_client_errno(client)));
        const auto server = host + ".local";
        // The address record comes first because the service record names this host as its server.
        // Each step runs only if the one before succeeded, so rc keeps the first error.
        int rc = avahi_entry_group_add_address(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                               server.c_str(), &avahi_address);
        if (rc >= 0)
            rc = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                               SERVICE_NAME, SERVICE_TYPE, nullptr, server.c_str(),
                                               static_cast<std::uint16_t>(options_.port), static_cast<const char*>(nullptr));
        // Both records are submitted together by the commit.
        if (rc >= 0) rc = avahi_entry_group_commit(group);
        if (rc < 0) throw std::runtime_error(avahi_text(rc));
        // The loop starts last, so the calls that set up the group do not compete with its thread
        // for the client.
        if (avahi_threaded_poll_start(poll) < 0) throw std::runtime_error("démarrage de la boucle Avahi impossible");

        // Probing for conflicts takes a few seconds; a stop ends the wait.
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so an earlier result or stop ends the wait at
        // once. States such as "registering" keep it waiting, and false means that the timeout
        // passed without an outcome.
        const bool settled = changed_.wait_for(lock, options_.establish_timeout, [&] {
            return stopping_ || group_state_ == AVAHI_ENTRY_GROUP_ESTABLISHED ||
                   group_state_ == AVAHI_ENTRY_GROUP_COLLISION || group_state_ == AVAHI_ENTRY_GROUP_FAILURE;
        });
        if (stopping_) {
            // The mutex must be free before release, which waits for the loop's thread: that
            // thread may be in note_group_state waiting for this same mutex.
            lock.unlock();
            release(poll, client);
            return;
        }
        if (!settled || group_state_ != AVAHI_ENTRY_GROUP_ESTABLISHED) {
            // Copied while locked, since the callback may change the state once the mutex is free.
            const auto state = group_state_;
            lock.unlock();
            throw std::runtime_error(!settled ? std::string("délai d'enregistrement dépassé")
                                    : state == AVAHI_ENTRY_GROUP_COLLISION ? std::string("nom déjà utilisé sur le réseau")
                                                                            : avahi_text(avahi_client_errno(client)));
        }
        // Still under the lock that saw stopping_ false: a later stop() finds both pointers and
        // releases them.
        poll_ = poll;
        client_ = client;
        lock.unlock();
        log()->info(messages::MDNS_PUBLISHED, host, *address, options_.port, options_.system);
    } catch (const std::exception& e) {
        log()->warn(messages::MDNS_FAILED, host, e.what());
        release(poll, client);
    }
}

// Takes its objects as arguments because it serves both a failed registration, whose objects were
// never stored, and stop().
void MdnsPublisher::release(AvahiThreadedPoll* poll, AvahiClient* client) {
    // Stop the loop first: the client must not be freed while its thread still uses it.
    avahi_threaded_poll_stop(poll);
    avahi_client_free(client);  // withdraws its entry groups
    avahi_threaded_poll_free(poll);
}

// May be called again, as the destructor does after an explicit stop: the pointers are then null
// and the thread already joined.
void MdnsPublisher::stop() {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taking the pointers in the same locked step that sets stopping_ leaves no gap in which
        // the registration could still publish.
        std::swap(poll, poll_);
        std::swap(client, client_);
    }
    changed_.notify_all();
    // The mutex is free by now, as the registration needs it to see the flag and finish.
    if (thread_.joinable()) thread_.join();
    if (!client) return;
    try {
        release(poll, client);
    } catch (const std::exception& e) {
        log()->warn(messages::MDNS_STOP_FAILED, e.what());
    }
}

// True from a successful registration until stop(); states the group reports later do not change
// it.
bool MdnsPublisher::published() const {
    std::lock_guard lock(mutex_);
    return client_ != nullptr;
}

}  // namespace zorvel::admin
