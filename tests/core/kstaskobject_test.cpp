// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "alloc_failure.h"
#include "emulator.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;

struct TaskPair {
    std::uint16_t task;
    std::int16_t param;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a failing parameter as,
// say, (65535, -32768) instead of raw bytes.
void PrintTo(const TaskPair& p, std::ostream* os) {
    *os << '(' << p.task << ", " << p.param << ')';
}

class KsTaskObjectTest : public ::testing::TestWithParam<TaskPair> {};

TEST_P(KsTaskObjectTest, AnyPairMakesAnObjectWithTheRootClassInformation) {
    const TaskPair& p = GetParam();
    AllocationFailureInjector injector;
    const KsTaskObject onStack(p.task, p.param);
    KsObject* onHeap = new KsTaskObject(p.task, p.param);
    ASSERT_NE(onHeap, nullptr);
    // The casts give both pointers one type; a braced list of mixed pointer types could not be
    // deduced for the loop.
    for (const KsObject* object :
         {static_cast<const KsObject*>(&onStack), static_cast<const KsObject*>(onHeap)}) {
        EXPECT_EQ(object->classId(), 0);
        EXPECT_STREQ(object->className(), "KsObject");
        EXPECT_EQ(object->classFlags(), 0);
    }
    delete onHeap;
    // The object on the stack is still alive here, so a count of zero also shows that it holds no
    // block.
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pairs, KsTaskObjectTest,
                         ::testing::Values(TaskPair{0, -1}, TaskPair{0, 0},
                                           TaskPair{1, std::numeric_limits<std::int16_t>::min()},
                                           TaskPair{std::numeric_limits<std::uint16_t>::max(),
                                                    std::numeric_limits<std::int16_t>::max()},
                                           TaskPair{std::numeric_limits<std::uint16_t>::max(),
                                                    std::numeric_limits<std::int16_t>::min()}));

TEST(KsTaskObjectNewTest, YieldsNullOnExhaustion) {
    AllocationFailureInjector injector;
    injector.failAll(true);
    EXPECT_EQ(new KsTaskObject(KSGETCURRENTTASKINSTANCE(), 7), nullptr);
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(TaskInstanceTest, IsNonZeroAndTheSameOnEveryCall) {
    const std::uint16_t first = KSGETCURRENTTASKINSTANCE();
    EXPECT_NE(first, 0);
    EXPECT_EQ(KSGETCURRENTTASKINSTANCE(), first);
}

TEST(TaskInstanceTest, IsTheSameOnEveryThread) {
    const std::uint16_t mine = KSGETCURRENTTASKINSTANCE();
    // Sized before the threads start, because they keep references to their slots and a growing
    // vector would move them. A slot left unwritten stays 0, which the test above rules out as a
    // handle.
    std::vector<std::uint16_t> seen(8);
    std::vector<std::thread> threads;
    for (std::uint16_t& slot : seen) {
        threads.emplace_back([&slot] { slot = KSGETCURRENTTASKINSTANCE(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::uint16_t value : seen) {
        EXPECT_EQ(value, mine);
    }
}

// Forks a child that reports its handle twice through a pipe; the child's second
// handle is nested `depth` forks deep. Returns false when a step failed.
bool childHandles(int depth, std::uint16_t (&handles)[2]) {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        // The child asks for its handle before it forks again, so the grandchild starts from a
        // copy of a process that already has one.
        std::uint16_t report[2] = {KSGETCURRENTTASKINSTANCE(), KSGETCURRENTTASKINSTANCE()};
        if (depth > 1) {
            std::uint16_t nested[2] = {0, 0};
            // With depth 2, a child with handle 10 whose own child reports 11 twice sends {10,
            // 11}. If the nested step fails or the handles match, it sends {10, 10}, which the
            // caller's inequality check then rejects.
            report[1] =
                childHandles(depth - 1, nested) && nested[0] == nested[1] && nested[0] != report[0]
                    ? nested[0]
                    : report[0];
        }
        const bool written = write(ends[1], report, sizeof report) == sizeof report;
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed a second time.
        _exit(written ? 0 : 1);
    }
    // The parent's copy of the write end must go before the read: end of file arrives only once no
    // writer is left, so a child that died without writing would leave the read blocked.
    close(ends[1]);
    const bool read_all = read(ends[0], handles, sizeof handles) == sizeof handles;
    close(ends[0]);
    int status = 0;
    // Reading and waiting are separate statements, so the child is reaped even after a short read.
    const bool reaped = waitpid(child, &status, 0) == child;
    return read_all && reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TaskInstanceTest, AForkedChildHasItsOwnHandle) {
    // Asking before the fork matters: the child then inherits a handle already in place and must
    // still come up with a different one.
    const std::uint16_t parent = KSGETCURRENTTASKINSTANCE();
    std::uint16_t child[2] = {0, 0};
    ASSERT_TRUE(childHandles(1, child));
    EXPECT_NE(child[0], 0);
    EXPECT_NE(child[0], parent);
    EXPECT_EQ(child[1], child[0]) << "stable within the child";
    EXPECT_EQ(KSGETCURRENTTASKINSTANCE(), parent) << "the parent keeps its own";
}

TEST(TaskInstanceTest, AGrandchildDiffersFromItsParent) {
    std::uint16_t handles[2] = {0, 0};
    ASSERT_TRUE(childHandles(2, handles));
    EXPECT_NE(handles[1], handles[0]) << "the grandchild reported a handle of its own";
    EXPECT_NE(handles[1], 0);
}

// In fresh processes, started by exec, several threads that ask first at the same
// moment all get the one handle of their process.
TEST(TaskInstanceTest, ThreadsAskingFirstInAFreshProcessAgree) {
    constexpr int kProcesses = 200;
    std::vector<std::string> words = vorad::test::targetLauncher();
    words.push_back(VORAD_TASK_INSTANCE_FIRST_CALL);
    // These pointers lead into the strings' own buffers, so words must stay unchanged until the
    // last spawn. Adding a word could move short strings, whose characters live inside the string
    // object.
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    int disagreed = 0;
    for (int run = 0; run < kProcesses; ++run) {
        pid_t child = 0;
        // posix_spawnp returns the error number instead of setting errno, so the message is built
        // from the result.
        const int spawned =
            posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ);
        ASSERT_EQ(spawned, 0) << arguments[0] << ": " << std::strerror(spawned);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": status " << status;
        // A non-zero exit is only counted, so the runs go on and the failure shows how many of the
        // 200 disagreed; an end by signal stops the test above.
        disagreed += WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    EXPECT_EQ(disagreed, 0) << "processes whose threads got different handles";
}

}  // namespace
