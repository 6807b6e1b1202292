#pragma once
//! The secrets of access control, through libsodium: slow salted password hashes (Argon2id),
//! random tokens and codes, and the digests under which tokens are kept.

#include <string>
#include <string_view>

namespace zorvel::access {

/// How slow a password hash is. The service uses `standard`; tests that hash many times use `fast`.
/// A stored hash names its own cost, so either verifies with either.
enum class HashCost { standard, fast };

/// Argon2id with a fresh salt, in libsodium's text form ("$argon2id$v=19$m=...").
std::string hash_password(std::string_view password, HashCost cost = HashCost::standard);
/// False as well for a hash that is not one (an empty or damaged value).
bool verify_password(std::string_view hash, std::string_view password);

/// 32 random bytes, URL-safe Base64 without padding: what a cookie carries.
std::string new_token();
/// The hex BLAKE2b digest of a token: what the service keeps, so that its files never hold a
/// token that works.
std::string token_digest(std::string_view token);
/// Six decimal digits, uniformly drawn.
std::string new_pairing_code();
/// Compares in a time that does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace zorvel::access
