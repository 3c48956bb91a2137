#pragma once

// Root reads, writes and deletes whatever the permission bits say, so a test
// of what a user may not do runs its body in a child process that has
// dropped to nobody, as `setpriv --reuid=65534 --regid=65534 --clear-groups`
// would. Run by anyone else the body runs here, as that user.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace ql::test {

inline constexpr uid_t kNobody = 65534;

// True when the body ran in a child (this process is root).
template <typename Fn>
bool asUnprivileged(Fn&& body) {
    if (::geteuid() != 0) {
        body();
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return true;
    }
    if (pid == 0) {
        int code = 0;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            std::fprintf(stderr, "could not drop to user %u\n", kNobody);
            code = 3;
        } else {
            try {
                body();
                code = ::testing::Test::HasFailure() ? 1 : 0;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "uncaught exception: %s\n", e.what());
                code = 2;
            }
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part failed (status " << status << "); its messages are above";
    return true;
}

}  // namespace ql::test
