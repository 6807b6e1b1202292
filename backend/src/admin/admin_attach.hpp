#pragma once
//! Administration's share of the service: the settings, logs and updates route groups, the removal
//! of a backup's leftovers at start, and the mDNS publication.

#include "admin/admin_context.hpp"
#include "admin/mdns_publisher.hpp"
#include "admin/release_query.hpp"
#include "core/service/assembly.hpp"

namespace zorvel::admin {

/// Groups settings, logs and updates; start steps remove_backup_leftovers and start_mdns_responder;
/// stop step stop_mdns_responder.
void attach_administration(core::Assembly& assembly, std::shared_ptr<AdminContext> context, ReleaseQuery releases,
                           MdnsPublisher& mdns);

}  // namespace zorvel::admin
