#pragma once
//! Pulling an update into the appliance's working copy, accepted only when the commit it brings
//! carries a valid signature from one of the configured keys.

#include "admin/deployment_profile.hpp"
#include "core/config/locations.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

/// Runs `git pull --ff-only` in the program directory and checks the new HEAD with
/// `git verify-commit` against the configured keyring and fingerprints. Refuses before pulling
/// when no key is configured; on a missing or bad signature moves the working copy back to the
/// commit that was running and throws UpdateRefused. A git that cannot run or times out throws.
void pull_signed_update(const HostEnvironment& host);

/// The fingerprints of a configuration text, separated by commas (the blanks GnuPG prints inside
/// a fingerprint are ignored).
std::vector<std::string> split_fingerprints(std::string_view text);

/// The keyring and fingerprints an update must be signed with, from `update_keyring` and
/// `update_signing_keys` of the configuration file in use, or of their ZORVEL_ variables, which win.
void read_update_trust(const config::LoadContext& load, HostEnvironment& host);

/// True when the `--raw` status output of a verification holds a good, valid signature whose key
/// (or primary key) fingerprint is one of `fingerprints` (spaces and case ignored).
bool signature_trusted(std::string_view gpg_status, const std::vector<std::string>& fingerprints);

}  // namespace zorvel::admin
