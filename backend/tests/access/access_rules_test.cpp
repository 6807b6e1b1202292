// The rules of access control that need no server: passwords, cookies, addresses, the hold-backs
// against guessing, pairing codes, and how a session or device is recognised and when it ends.
#include "access/access_registry.hpp"
#include "access/attempt_throttle.hpp"
#include "access/credentials.hpp"
#include "access/pairing_codes.hpp"
#include "access/password_rules.hpp"
#include "access/secrets.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zorvel::access {
namespace {

using namespace std::chrono_literals;

// Fixed start instant, 09:00 UTC on 18 December 2026. The time-dependent calls below take the
// current time as an argument, so a test moves its clock by adding a duration to T0 and never has
// to sleep.
const Instant T0 = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 9h;

// password_refusal returns an optional that is empty when the password is accepted, hence the
// negated has_value(). The rows bracket the minimum length: "nine char" has nine characters and is
// refused, "ten chars!" has ten and passes.
TEST(PasswordRules, LongEnoughAndNotAmongTheFirstGuesses) {
    struct Case {
        const char* password;
        bool accepted;
    };
    // "1234567890", "QwertyUiop" and "MotDePasse" all have ten characters and the row of z's has
    // twelve, so length alone would let them through: their refusal has to come from another rule.
    for (const auto& c : std::initializer_list<Case>{
             {"short", false},
             {"nine char", false},
             {"ten chars!", true},
             {"éèàùçéèàù", false},   // nine characters in eighteen bytes
             {"éèàùçéèàùç", true},  // ten
             {"1234567890", false},
             {"QwertyUiop", false},  // the list ignores case
             {"MotDePasse", false},
             {"zzzzzzzzzzzz", false},
             {"correct horse battery", true},
         }) {
        EXPECT_EQ(!password_refusal(c.password).has_value(), c.accepted) << c.password;
    }
}

TEST(Secrets, HashesVerifyOnlyTheirPasswordAndTokensAreKeptAsDigests) {
    const auto hash = hash_password("correct horse battery", HashCost::fast);
    EXPECT_TRUE(hash.starts_with("$argon2id$"));
    EXPECT_EQ(hash.find("correct"), std::string::npos);
    // The last letter of the wrong password differs only in case, so verification has to be exact.
    // An empty or damaged stored hash must give false rather than throw, because an exception here
    // would fail the test.
    EXPECT_TRUE(verify_password(hash, "correct horse battery"));
    EXPECT_FALSE(verify_password(hash, "correct horse batterY"));
    EXPECT_FALSE(verify_password("", "correct horse battery"));
    EXPECT_FALSE(verify_password("$argon2id$damaged", "correct horse battery"));
    // Two hashes of one password differ, so stored hashes can't be compared for equality. Checking
    // a password has to go through verify_password with the stored hash.
    EXPECT_NE(hash_password("correct horse battery", HashCost::fast), hash) << "a fresh salt each time";

    const auto token = new_token();
    EXPECT_EQ(token.size(), 43u);
    EXPECT_NE(new_token(), token);
    // The digest must be the same at each call: the registry test below loads digests, while the
    // cookie carries the token itself, and the two can only meet if equal tokens give equal
    // digests.
    EXPECT_EQ(token_digest(token), token_digest(token));
    EXPECT_NE(token_digest(token), token);
    EXPECT_EQ(token_digest(token).size(), 64u);

    const auto code = new_pairing_code();
    EXPECT_EQ(code.size(), 6u);
    // npos means that no character outside 0-9 was found. The code is a string of six digits, so
    // leading zeros count.
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Credentials, CookiesAndTheMachineItself) {
    struct CookieCase {
        const char* header;
        // nullopt covers both a missing cookie and one with an empty value, so a caller never sees
        // an empty token.
        std::optional<std::string> session;
    };
    // The cookie name has to match as a whole: "zorvel_sessionx" and "x_zorvel_session" both
    // contain it and must give nothing. A comma separates cookies as a semicolon does, and quotes
    // around a value are removed.
    for (const auto& c : std::initializer_list<CookieCase>{
             {"", std::nullopt},
             {"zorvel_session=abc", "abc"},
             {"theme=dark; zorvel_session=abc; zorvel_device=def", "abc"},
             {"zorvel_sessionx=abc", std::nullopt},
             {"x_zorvel_session=abc", std::nullopt},
             {"zorvel_session=", std::nullopt},
             {"a=1, zorvel_session=\"abc\"", "abc"},  // two Cookie headers joined
         }) {
        EXPECT_EQ(cookie_value(c.header, SESSION_COOKIE), c.session) << c.header;
    }
    // The whole 127.x.x.x range counts as this machine, and so does an IPv4 loopback address
    // written in its IPv6-mapped form.
    for (const auto* local : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(is_loopback_address(local)) << local;
    for (const auto* remote : {"192.168.1.20", "10.0.0.127", "::ffff:192.168.1.2", "fe80::1", ""})
        EXPECT_FALSE(is_loopback_address(remote)) << remote;
    // The comparison covers the whole string, attribute order included. HttpOnly hides the cookie
    // from page scripts and SameSite=Strict keeps it off requests started by other sites.
    EXPECT_EQ(set_cookie("zorvel_session", "abc", 60), "zorvel_session=abc; Path=/; Max-Age=60; HttpOnly; SameSite=Strict");
}

TEST(AttemptThrottle, EachFailureDoublesTheWaitUntilTheAddressIsLockedOut) {
    // The overall limits of 100 and 200 lie far above the six failures this test makes, so only
    // the rules for a single address can act.
    AttemptThrottle throttle({.free_failures = 3, .lock_failures = 6, .overall_free = 100, .overall_lock = 200});
    const std::string phone = "192.168.1.20";
    auto now = T0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(throttle.check(phone, now).allowed);
        throttle.failed(phone, now);
    }
    // Three failures are free; the next attempts wait 1, 2 then 4 s after the last failure.
    for (const auto wait : {1s, 2s, 4s}) {
        const auto held = throttle.check(phone, now);
        EXPECT_FALSE(held.allowed);
        EXPECT_FALSE(held.locked);
        EXPECT_EQ(held.retry_after, wait);
        EXPECT_TRUE(throttle.check("192.168.1.21", now).allowed) << "another address is not held back";
        // The attempt is made exactly when the wait ends and must be allowed, so the limit itself
        // no longer holds back.
        now += wait;
        EXPECT_TRUE(throttle.check(phone, now).allowed);
        throttle.failed(phone, now);
    }
    // Unlike a wait, the lock is still there a day later, and `locked` tells the two apart.
    const auto locked = throttle.check(phone, now + 24h);
    EXPECT_FALSE(locked.allowed);
    EXPECT_TRUE(locked.locked);
    throttle.lift();
    // Checked at `now`, not a day later, so only lift() can explain why the address is admitted
    // again.
    EXPECT_TRUE(throttle.check(phone, now).allowed);
}

TEST(AttemptThrottle, ASuccessClearsTheAddressAndManyAddressesHoldBackEveryone) {
    AttemptThrottle throttle({.free_failures = 3, .lock_failures = 10, .overall_free = 4, .overall_lock = 6});
    throttle.failed("a", T0);
    throttle.failed("a", T0);
    throttle.failed("a", T0);
    // Success clears the count of "a" but not the overall one. The three failures stay counted
    // there, which is why the single failure of "b" makes four and reaches overall_free.
    throttle.succeeded("a");
    EXPECT_TRUE(throttle.check("a", T0).allowed);
    throttle.failed("b", T0);
    // Four failures from anywhere: everyone waits, even an address that never failed.
    const auto held = throttle.check("c", T0);
    EXPECT_FALSE(held.allowed);
    EXPECT_EQ(held.retry_after, 1s);
    // These are the fifth and sixth failures overall. The sixth reaches overall_lock, so "f",
    // which never failed, is locked out as well.
    throttle.failed("d", T0 + 1s);
    throttle.failed("e", T0 + 3s);
    EXPECT_TRUE(throttle.check("f", T0 + 24h).locked);
}

TEST(PairingCodes, OneUseTenMinutesAndNeverTwiceAlike) {
    PairingCodes codes;
    const auto code = codes.create(Role::coach, "Téléphone de Léa", T0);
    const auto other = codes.create(Role::screen, "Écran réseau", T0);
    EXPECT_NE(code, other);
    // The guess has to differ from the issued code, so "000001" replaces "000000" in the rare case
    // that the latter was drawn.
    EXPECT_FALSE(codes.redeem("000000" == code ? "000001" : "000000", T0));
    const auto offer = codes.redeem(code, T0 + 9min);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->role, Role::coach);
    EXPECT_EQ(offer->name, "Téléphone de Léa");
    EXPECT_FALSE(codes.redeem(code, T0 + 9min)) << "used";
    // This code was never redeemed, so only its age can refuse it. At exactly ten minutes it is
    // already expired.
    EXPECT_FALSE(codes.redeem(other, T0 + 10min)) << "expired";

    std::set<std::string> live;
    // Among a million possible codes, 200 random draws hold 19,900 pairs, so plain drawing would
    // repeat a code in about one run in fifty. The set drops duplicates, and a size of 200 shows
    // that there were none.
    for (int i = 0; i < 200; ++i) live.insert(codes.create(Role::coach, "", T0 + 20min));
    EXPECT_EQ(live.size(), 200u);
}

TEST(AccessRegistry, SessionsDevicesAndTheMachineItself) {
    const auto session_token = new_token();
    const auto device_token = new_token();
    const auto screen_token = new_token();
    AccessRegistry registry;
    // The registry receives digests, never the tokens. Session 2 was last used 13 hours before T0,
    // past the twelve-hour limit, and must not turn up in the list of expired sessions further
    // down.
    registry.load({true, "hash"},
                  {{1, token_digest(session_token), T0, T0, T0},
                   {2, token_digest(new_token()), T0 - 13h, T0 - 13h, std::nullopt}},
                  {{7, Role::coach, "Téléphone", token_digest(device_token), T0, T0},
                   {8, Role::screen, "Écran", token_digest(screen_token), T0, T0}},
                  T0);
    EXPECT_TRUE(registry.enabled());
    const auto cookie = [](std::string_view name, const std::string& token) { return std::string(name) + "=" + token; };

    const auto manager = registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 1min);
    EXPECT_EQ(manager.caller.role, Role::manager);
    EXPECT_TRUE(manager.caller.confirmed) << "a login counts as typing the password";
    EXPECT_EQ(manager.session_id, 1);
    // `stamp` is set when the last use should be written. One minute after the loaded last use it
    // is; ten seconds after that stamp it is not.
    EXPECT_EQ(manager.stamp, T0 + 1min);
    EXPECT_FALSE(registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 1min + 10s).stamp)
        << "a last use is written at most once a minute";

    // The confirmation from the login at T0 holds at one minute and has lapsed at six, while the
    // manager role remains. confirm_session renews it without a new login.
    const auto later = registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 6min);
    EXPECT_EQ(later.caller.role, Role::manager);
    EXPECT_FALSE(later.caller.confirmed);
    registry.confirm_session(1, T0 + 6min);
    EXPECT_TRUE(registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 7min).caller.confirmed);

    // Twelve hours unused end a session; using it keeps it alive.
    EXPECT_EQ(registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 11h).caller.role, Role::manager);
    // The gap counts from the last use, not from the login: 11 h to 18 h is seven hours, so the
    // session lives. From 18 h to 31 h is thirteen, so it ends.
    EXPECT_EQ(registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 18h).caller.role, Role::manager);
    EXPECT_FALSE(registry.resolve({cookie(SESSION_COOKIE, session_token), false}, T0 + 31h).caller.role);
    EXPECT_EQ(registry.expired_sessions(T0 + 31h), std::vector<std::int64_t>{1});

    EXPECT_EQ(registry.resolve({cookie(DEVICE_COOKIE, device_token), false}, T0).caller.role, Role::coach);
    EXPECT_EQ(registry.resolve({cookie(DEVICE_COOKIE, screen_token), false}, T0).caller.role, Role::screen);
    EXPECT_FALSE(registry.resolve({cookie(DEVICE_COOKIE, "forged"), false}, T0).caller.role);
    EXPECT_FALSE(registry.resolve({cookie(SESSION_COOKIE, device_token), false}, T0).caller.role)
        << "a device's token opens no session";
    // Removing the device takes effect at the next resolve, although the cookie still holds the
    // same token.
    registry.remove_device(7);
    EXPECT_FALSE(registry.resolve({cookie(DEVICE_COOKIE, device_token), false}, T0).caller.role);

    EXPECT_EQ(registry.resolve({"", true}, T0).caller.role, Role::screen);
    EXPECT_FALSE(registry.resolve({"", false}, T0).caller.role);
    // Built with false, the registry no longer gives the machine itself the screen role that it
    // gets by default.
    AccessRegistry network_only(false);
    EXPECT_FALSE(network_only.resolve({"", true}, T0).caller.role);
}

TEST(Audiences, EachRungAdmitsTheRungsAboveIt) {
    const Caller nobody{};
    const Caller screen{Role::screen};
    const Caller coach{Role::coach};
    const Caller manager{Role::manager};
    const Caller confirmed{Role::manager, true};
    const Caller machine{std::nullopt, false, true};
    struct Case {
        Audience audience;
        // The order must match the `callers` array below, since the two are compared index by
        // index.
        std::array<bool, 6> admitted;  // nobody, screen, coach, manager, confirmed, machine
    };
    for (const auto& c : std::initializer_list<Case>{
             {Audience::anyone, {true, true, true, true, true, true}},
             {Audience::screen, {false, true, true, true, true, false}},
             {Audience::coach, {false, false, true, true, true, false}},
             {Audience::manager, {false, false, false, true, true, false}},
             {Audience::manager_confirmed, {false, false, false, false, true, false}},
             {Audience::machine, {false, false, false, false, false, true}},
         }) {
        const std::array<Caller, 6> callers{nobody, screen, coach, manager, confirmed, machine};
        for (std::size_t i = 0; i < callers.size(); ++i)
            EXPECT_EQ(admits(c.audience, callers[i]), c.admitted[i]) << static_cast<int>(c.audience) << " " << i;
    }
}

}  // namespace
}  // namespace zorvel::access
