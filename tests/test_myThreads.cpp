// The worker threads: the default number of workers, and how the tasks of
// runTasks are shared out when workers cannot start or a task throws.
#include "myThreads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testEnv.h"

namespace {

// Workers that cannot be started (here: no address space left for their
// stacks) leave all the tasks to the calling thread, each run once.
TEST(runTasks, workersThatCannotStartLeaveTheirTasksToTheCaller) {
#ifdef GRAFEQ_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than any such limit";
#endif
    EXPECT_EXIT(
        {
            setWorkerCount(8);
            const long tasks = 500;
            std::vector<int> runs(tasks, 0);
            std::vector<std::thread::id> by(tasks);
            long pages = 0;
            FILE* f = fopen("/proc/self/statm", "r");
            if (f == nullptr || fscanf(f, "%ld", &pages) != 1)
                exit(2);
            fclose(f);
            // Room for the heap to grow a little, not for a thread's stack.
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (2L << 20));
            setrlimit(RLIMIT_AS, &limit);
            runTasks(tasks, [&](long t) {
                runs[t]++;
                by[t] = std::this_thread::get_id();
            });
            bool once = std::all_of(runs.begin(), runs.end(), [](int r) { return r == 1; });
            bool here = std::all_of(by.begin(), by.end(), [](std::thread::id id) {
                return id == std::this_thread::get_id();
            });
            exit(once && here ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A task that throws on a worker (an allocation that fails) throws in the
// caller, after the workers have ended, instead of ending the process.
TEST(runTasks, anExceptionInATaskReachesTheCaller) {
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        std::atomic<int> ran{0};
        EXPECT_THROW(runTasks(400,
                              [&](long t) {
                                  ran++;
                                  if (t == 150)
                                      throw std::bad_alloc();
                              }),
                     std::bad_alloc);
        EXPECT_GE(ran.load(), 151); // every task handed out before it ran
    }
}

// The default follows the CPUs the process may run on, not the machine's
// cores; GRAFEQ_THREADS overrides it, and setWorkerCount overrides both.
TEST(workers, defaultFollowsTheAffinityMaskAndTheEnvironment) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int firstCpu = 0;
    while (!CPU_ISSET(firstCpu, &saved))
        firstCpu++;
    testEnv::scopedEnv restore("GRAFEQ_THREADS", nullptr);
    setWorkerCount(0);
    EXPECT_EQ(workerCount(), CPU_COUNT(&saved));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(firstCpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    setWorkerCount(0);
    EXPECT_EQ(workerCount(), 1);
    setenv("GRAFEQ_THREADS", "6", 1);
    EXPECT_EQ(workerCount(), 1) << "the default is kept once looked up";
    setWorkerCount(0);
    EXPECT_EQ(workerCount(), 6);
    setWorkerCount(2);
    EXPECT_EQ(workerCount(), 2);
    setenv("GRAFEQ_THREADS", "many", 1);
    setWorkerCount(0);
    EXPECT_EQ(workerCount(), 1) << "an unusable value falls back to the mask";
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    unsetenv("GRAFEQ_THREADS");
    setWorkerCount(0);
}

} // namespace
