/*
 * Checks two start-up steps: giving closed standard streams a descriptor again, and describing a
 * program run from its source tree. The first runs in a forked child because closing descriptors 0
 * to 2 would cut off the test runner's own input and output.
 */
#include "core/config/locations.hpp"
#include "core/config/standard_streams.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace config = zorvel::config;

TEST(ProcessStart, MissingStandardStreamsAreAttachedToTheNullDevice) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        config::attach_missing_standard_streams();
        // The child can report only through its exit code. F_GETFD fails on a closed descriptor,
        // and the one-byte writes must be accepted in full.
        const bool ok = ::fcntl(STDIN_FILENO, F_GETFD) != -1 && ::write(STDOUT_FILENO, "x", 1) == 1 &&
                        ::write(STDERR_FILENO, "y", 1) == 1;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessStart, TreeInstallationRootIsTheProgramTree) {
    const auto ctx = config::current_context();
    EXPECT_FALSE(ctx.packaged);
    EXPECT_EQ(ctx.os, "linux");
    EXPECT_EQ(ctx.root_dir, std::filesystem::canonical(ZORVEL_SOURCE_ROOT));
    EXPECT_TRUE(ctx.root_dir.is_absolute());
}
