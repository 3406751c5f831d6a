// The worker threads: the default number of workers, and how the tasks of
// runTasks are shared out when workers cannot start or a task throws.
#include "myThreads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The workers are kept from one call to the next. A call made while another
// holds them (from inside a task, or from a second thread at the same time)
// still runs each of its tasks once, and so does a child made by fork, which
// has none of its parent's threads.
TEST(runTasks, callsThatFindTheWorkersBusyStillRunEachTaskOnce) {
    setWorkerCount(4);
    auto sumOfTasks = [](long tasks) {
        std::atomic<long> sum{0};
        runTasks(tasks, [&](long t) { sum += t + 1; });
        return sum.load();
    };
    const long tasks = 300, want = tasks * (tasks + 1) / 2;
    EXPECT_EQ(sumOfTasks(tasks), want);
    std::atomic<int> nestedRight{0};
    runTasks(8, [&](long) { nestedRight += sumOfTasks(tasks) == want; });
    EXPECT_EQ(nestedRight.load(), 8);
    std::atomic<int> concurrentRight{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; c++)
        callers.emplace_back([&] {
            for (int k = 0; k < 50; k++)
                concurrentRight += sumOfTasks(tasks) == want;
        });
    for (auto& th : callers)
        th.join();
    EXPECT_EQ(concurrentRight.load(), 150);
    EXPECT_EXIT(exit(sumOfTasks(tasks) == want ? 0 : 1), ::testing::ExitedWithCode(0), "");
    setWorkerCount(0);
}

thread_local bool onCaller = false;
std::atomic<int> takenByCaller{0}, takenElsewhere{0};
void noteTaker(int) {
    (onCaller ? takenByCaller : takenElsewhere)++;
}

// A signal sent to the process while the workers are parked is taken by a
// thread of the run, never by a worker: a save holds the stop signals back
// in its thread for a moment, and a worker must not take one then.
TEST(runTasks, parkedWorkersLeaveTheProcessSignalsToTheRun) {
    setWorkerCount(4);
    runTasks(64, [](long) {});
    onCaller = true;
    struct sigaction act, before;
    memset(&act, 0, sizeof act);
    act.sa_handler = noteTaker;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &before), 0);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    for (int k = 0; k < 5; k++) {
        // Held back here, as a save holds the stop signals: the signal waits
        // for this thread unless some worker would take it.
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        kill(getpid(), SIGUSR1);
        usleep(20000);
        pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
        while (takenByCaller.load() + takenElsewhere.load() <= k)
            usleep(100);
    }
    sigaction(SIGUSR1, &before, nullptr);
    onCaller = false;
    EXPECT_EQ(takenByCaller.load(), 5);
    EXPECT_EQ(takenElsewhere.load(), 0);
    setWorkerCount(0);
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

// The features are listed lowest bit first; free page reporting is bit 5.
TEST(hugePages, freePageReportingIsReadFromTheBalloonFeatures) {
    const struct {
        const char* features;
        bool reports;
    } cases[] = {
        {"0110010100000000000000000000000010000000", true},
        {"0110000100000000000000000000000010000000", false},
        {"000001", true},
        {"00000", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportsFreePages(c.features), c.reports) << c.features;
}

} // namespace
