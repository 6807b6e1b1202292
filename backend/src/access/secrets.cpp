/*
 * Hashes and checks passwords, draws tokens and pairing codes, and digests or compares secrets.
 * Both password functions take one shared lock around the costly computation. A library that does
 * not start, or a hash that cannot be computed, throws; a password that does not match gives
 * false.
 */
#include "access/secrets.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace zorvel::access {

namespace {

void ensure_sodium() {
    // The static runs the initialisation once, even when several threads arrive together.
    // sodium_init answers 1 when it was already done, so only a negative value is a failure.
    static const int ready = sodium_init();
    if (ready < 0) throw std::runtime_error("libsodium ne s'initialise pas");
}

// One hash at a time: each takes 64 MiB for a moment, and a burst of logins must not add them up.
std::mutex& hashing() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string hash_password(std::string_view password, HashCost cost) {
    ensure_sodium();
    // RFC 9106's second recommended setting (64 MiB, three passes); libsodium runs one lane.
    const unsigned long long ops = cost == HashCost::standard ? 3 : crypto_pwhash_OPSLIMIT_MIN;
    const std::size_t memory = cost == HashCost::standard ? 64u * 1024 * 1024 : crypto_pwhash_MEMLIMIT_MIN;
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const std::lock_guard lock(hashing());
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), ops, memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("mémoire insuffisante pour calculer l'empreinte du mot de passe");
    }
    return std::string(out.data());
}

bool verify_password(std::string_view hash, std::string_view password) {
    ensure_sodium();
    // The verification reads a C string, so the hash must be shorter than the buffer: the zero
    // left after it ends the text.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    std::array<char, crypto_pwhash_STRBYTES> stored{};
    std::copy(hash.begin(), hash.end(), stored.begin());
    const std::lock_guard lock(hashing());
    return crypto_pwhash_str_verify(stored.data(), password.data(), password.size()) == 0;
}

std::string new_token() {
    ensure_sodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // 32 bytes make 43 characters; the macro also counts the closing zero.
    std::array<char, sodium_base64_ENCODED_LEN(32, variant)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    return std::string(text.data());
}

std::string token_digest(std::string_view token) {
    ensure_sodium();
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    // No key and no salt, so the same token gives the same digest each time.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data());
}

std::string new_pairing_code() {
    ensure_sodium();
    // Zero padding keeps six digits: 42 becomes 000042.
    return fmt::format("{:06}", randombytes_uniform(1000000));
}

bool same_secret(std::string_view a, std::string_view b) {
    // sodium_memcmp takes one length for both texts, so unequal sizes are settled first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zorvel::access
