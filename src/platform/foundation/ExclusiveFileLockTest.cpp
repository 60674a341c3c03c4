/*
 * Checks that the lock excludes a second holder, within one process and between two, and is free
 * again once the holder is destroyed or killed.
 */
#include "platform/foundation/ExclusiveFileLock.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(ExclusiveFileLock, OneHolderAtATimeAndNoneAfterTheHolderIsKilled) {
    const TemporaryDirectory folder;
    const auto file = folder.path() / "data" / "orvell.lock";

    {
        const auto first = ExclusiveFileLock::tryAcquire(file);
        ASSERT_NE(first, nullptr);
        // Refused even within one process, because flock belongs to the open file and each call
        // opens the file anew.
        EXPECT_EQ(ExclusiveFileLock::tryAcquire(file), nullptr);
    }
    EXPECT_NE(ExclusiveFileLock::tryAcquire(file), nullptr) << "released when its holder went";

    // Another process takes it and is killed without a chance to let go.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Taken after the fork, so the parent shares no descriptor that could keep the lock alive.
        const auto lock = ExclusiveFileLock::tryAcquire(file);
        const char taken = lock ? '1' : '0';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    // Blocks until the child has tried for the lock, so the checks below do not race with it.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(taken, '1');
    EXPECT_EQ(ExclusiveFileLock::tryAcquire(file), nullptr);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned, so the child is gone and its descriptors are closed.
    EXPECT_NE(ExclusiveFileLock::tryAcquire(file), nullptr);
}

TEST(ExclusiveFileLock, AFileThatCannotBeOpenedIsAnError) {
    const TemporaryDirectory folder;
    // The path is a directory, which cannot be opened for writing.
    EXPECT_THROW(ExclusiveFileLock::tryAcquire(folder.path()), std::filesystem::filesystem_error);
}

} // namespace
} // namespace platform
