/*
 * Brings a new commit into the program directory with git and keeps it only if GnuPG vouches for
 * it with a configured key. read_update_trust fills the keyring and fingerprints of the
 * HostEnvironment, and has to run first, since pull_signed_update refuses to start without them.
 * The pull then compares HEAD before and after, has a changed HEAD verified, and resets the
 * working copy when that fails. The decision itself lies in signature_trusted, which reads only
 * status text and so needs neither git nor a keyring.
 */
#include "admin/signed_update.hpp"

#include "admin/admin_messages.hpp"
#include "admin/profile_handler.hpp"
#include "core/config/config_file.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

namespace zorvel::admin {

namespace {

auto log() { return logging::get("zorvel.profiles"); }

// The timeout message in pull_signed_update spells out 45 s as text, so both must change together.
constexpr std::chrono::seconds PULL_TIMEOUT{45};
constexpr std::chrono::seconds GIT_TIMEOUT{15};

// Gives configured and reported fingerprints one form, so that plain equality can compare them:
// "ab12 cd34" becomes "AB12CD34". The casts to unsigned char matter because isspace and toupper
// are undefined for negative values.
std::string normalised_fingerprint(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string trimmed(std::string text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

process::RunResult git(const HostEnvironment& host, std::vector<std::string> args,
                       std::chrono::seconds timeout = GIT_TIMEOUT) {
    args.insert(args.begin(), host.git);
    return host.run(args, {.timeout = timeout, .working_dir = host.program_dir});
}

// Throws when git fails, so an error is never taken for a commit to compare with or reset to.
std::string head_commit(const HostEnvironment& host) {
    const auto result = git(host, {"rev-parse", "HEAD"});
    if (!result.succeeded()) throw std::runtime_error("git rev-parse HEAD a échoué : " + trimmed(result.err));
    return trimmed(result.out);
}

// Any exception counts as untrusted, which sends the caller down its rollback path instead of
// leaving the new commit in place.
bool commit_trusted(const HostEnvironment& host, const std::string& commit) {
    // The keyring lives outside the working copy: a pulled commit cannot bring its own keys.
    try {
        const auto result = host.run({"env", "GNUPGHOME=" + host.update_keyring.string(), host.git, "verify-commit",
                                      "--raw", commit},
                                     {.timeout = GIT_TIMEOUT, .working_dir = host.program_dir});
        // The exit status alone would accept any key of the keyring; the second test narrows it to
        // the configured fingerprints. With --raw, git writes the GnuPG status lines to stderr,
        // hence result.err.
        return result.succeeded() && signature_trusted(result.err, host.update_signing_keys);
    } catch (const std::exception& e) {
        log()->error("Vérification de la signature de {} impossible : {}", commit, e.what());
        return false;
    }
}

}  // namespace

// Semicolons and line ends separate as well as commas, and blank pieces are dropped: "ab 12,;cd34"
// gives "AB12" and "CD34".
std::vector<std::string> split_fingerprints(std::string_view text) {
    std::vector<std::string> keys;
    std::string current;
    for (const char c : text) {
        if (c == ',' || c == ';' || c == '\n') {
            if (!normalised_fingerprint(current).empty()) keys.push_back(normalised_fingerprint(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last piece has no separator after it, so the loop has not stored it yet.
    if (!normalised_fingerprint(current).empty()) keys.push_back(normalised_fingerprint(current));
    return keys;
}

void read_update_trust(const config::LoadContext& load, HostEnvironment& host) {
    config::FlatConfig file;
    if (const auto chosen = config::chosen_config_file(load)) file = config::read_config_file_quietly(*chosen);
    // Looks up one key, first as a variable ("update_keyring" becomes ZORVEL_UPDATE_KEYRING), then
    // in the file. A missing key or a value that is not text yields an empty string, on which
    // pull_signed_update refuses.
    const auto text = [&](const char* key) -> std::string {
        std::string name = "ZORVEL_";
        for (const char* c = key; *c; ++c) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (load.getenv) {
            if (auto value = load.getenv(name)) return *value;
        }
        const auto it = file.find(key);
        if (it == file.end()) return {};
        const auto* value = std::get_if<std::string>(&it->second);
        return value ? *value : std::string();
    };
    host.update_keyring = text("update_keyring");
    host.update_signing_keys = split_fingerprints(text("update_signing_keys"));
}

bool signature_trusted(std::string_view gpg_status, const std::vector<std::string>& fingerprints) {
    bool good = false;
    std::vector<std::string> signers;
    std::istringstream lines{std::string(gpg_status)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, keyword;
        words >> tag >> keyword;
        if (tag != "[GNUPG:]") continue;
        if (keyword == "GOODSIG") good = true;
        // One such line rejects the whole output, even if another signature in it is good.
        if (keyword == "BADSIG" || keyword == "ERRSIG" || keyword == "EXPSIG" || keyword == "EXPKEYSIG" ||
            keyword == "REVKEYSIG") {
            return false;
        }
        if (keyword == "VALIDSIG") {
            std::vector<std::string> fields;
            for (std::string w; words >> w;) fields.push_back(w);
            if (!fields.empty()) signers.push_back(normalised_fingerprint(fields.front()));
            // A full VALIDSIG line has ten fields: the first is the fingerprint of the key that
            // signed, the last that of its primary key. Keeping both lets a configured primary key
            // match a signature made by one of its subkeys.
            if (fields.size() >= 10) signers.push_back(normalised_fingerprint(fields.back()));
        }
    }
    if (!good) return false;
    return std::any_of(fingerprints.begin(), fingerprints.end(), [&](const std::string& wanted) {
        const auto key = normalised_fingerprint(wanted);
        return !key.empty() && std::find(signers.begin(), signers.end(), key) != signers.end();
    });
}

void pull_signed_update(const HostEnvironment& host) {
    std::error_code ec;
    if (host.update_keyring.empty() || !std::filesystem::is_directory(host.update_keyring, ec) ||
        host.update_signing_keys.empty()) {
        throw UpdateRefused(messages::UPDATE_NO_TRUSTED_KEY);
    }
    // Must be read before the pull: it is the commit to go back to.
    const auto running = head_commit(host);
    const auto pull = git(host, {"pull", "--ff-only"}, PULL_TIMEOUT);
    if (pull.timed_out) throw std::runtime_error("git pull --ff-only a dépassé le délai de 45 s");
    log()->info(messages::GIT_PULL_RESULT, pull.out);
    const auto pulled = head_commit(host);
    // An unchanged HEAD means the pull brought nothing, so there is nothing to verify.
    if (pulled == running || commit_trusted(host, pulled)) return;

    // The hard reset also discards uncommitted changes to tracked files. If it fails, that is
    // logged and the update is still refused.
    const auto back = git(host, {"reset", "--hard", running});
    if (!back.succeeded()) {
        log()->error(messages::UPDATE_ROLLBACK_FAILED, running, trimmed(back.err));
    }
    const auto message = fmt::format(messages::UPDATE_UNSIGNED, pulled.substr(0, 12), running.substr(0, 12));
    log()->error("{}", message);
    throw UpdateRefused(message);
}

}  // namespace zorvel::admin
