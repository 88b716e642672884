/*
 * Checks the worker thread functions: how ids are given out, what each wait mode returns, and how
 * stopping deals with workers that run, end or hang. The workers run on Job objects that live on
 * the test's own stack; a test lets one end through its release flag and reads started and done to
 * learn how far it got. The usual order is start, create, release, wait, stop. A Job must outlive
 * its worker, so a passing test waits for the worker or stops the runtime before the Job goes out
 * of scope.
 */
#include "runtime/worker_threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sleep.h"
#include "platform/thread.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::WaitFor;

// Every test starts from a stopped runtime on the test's own thread, which
// is the one that may stop it.
class WorkerThreads : public ::testing::Test {
protected:
    // The tests expect exact ids such as 1 and 3, so a runtime left running by an earlier test
    // would shift them.
    void SetUp() override { ASSERT_FALSE(IsThreadRuntimeStarted()); }
    // Stopping a runtime that the test has already stopped only returns 0, so the result is
    // ignored here.
    void TearDown() override {
        StopThreadRuntime();
        // Takes back a refusal that a test armed but did not use up, which would otherwise hit the
        // next test's first creation.
        platform::RefuseNextThreadStarts(0);
    }
};

// A worker that runs until released.
struct Job {
    // Set before the creation, it makes Run fall straight through its loop, so a WAIT_FOREVER
    // needs nobody else to release the worker.
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};

    // done is stored last, after the loop, so a done that is still false after the thread's end
    // means it was ended inside the loop.
    static void Run(void* raw) {
        auto* job = static_cast<Job*>(raw);
        job->started.store(true, std::memory_order_release);
        while (!job->release.load(std::memory_order_acquire)) platform::SleepMilliseconds(1);
        job->done.store(true, std::memory_order_release);
    }
    // Needs no release, so if a worker ran against expectation, done would show it.
    static void Quick(void* raw) {
        static_cast<Job*>(raw)->done.store(true, std::memory_order_release);
    }
};

TEST_F(WorkerThreads, NothingWorksBeforeTheRuntimeStarts) {
    Job job;
    // The entry must not run at all here, which the last check reads from done.
    EXPECT_EQ(CreateWorkerThread(&Job::Quick, &job), -1);
    // An id without a thread counts as ended, so this returns 1 at once instead of blocking, even
    // with no runtime.
    EXPECT_EQ(WaitWorkerThread(1, WAIT_FOREVER), 1);
    EXPECT_EQ(StopThreadRuntime(), 0);
    EXPECT_FALSE(job.done.load());
}

// The third creation gets 3 although workers 1 and 2 have ended; only a stop followed by a start
// brings the count back to 1.
TEST_F(WorkerThreads, IdsCountFromOneAndAgainFromOneAfterARestart) {
    EXPECT_EQ(StartThreadRuntime(), 1);
    EXPECT_EQ(StartThreadRuntime(), 1) << "a second start keeps the running runtime";
    Job a, b, c;
    a.release = b.release = c.release = true;
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &a), 1);
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &b), 2);
    EXPECT_EQ(WaitWorkerThread(1, WAIT_FOREVER), 1);
    EXPECT_EQ(WaitWorkerThread(2, WAIT_FOREVER), 1);
    // Finished threads do not give their numbers back.
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &c), 3);
    EXPECT_EQ(WaitWorkerThread(3, WAIT_FOREVER), 1);
    EXPECT_EQ(StopThreadRuntime(), 1);
    EXPECT_FALSE(IsThreadRuntimeStarted());

    EXPECT_EQ(StartThreadRuntime(), 1);
    Job d;
    d.release = true;
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &d), 1);
    EXPECT_EQ(WaitWorkerThread(1, WAIT_FOREVER), 1);
    EXPECT_TRUE(a.done && b.done && c.done && d.done);
}

// The ids go 1, then 2 lost to the refusal, then 3. The caller sees -1 for the lost one, and
// waiting on either 2 or -1 reports an ended thread.
TEST_F(WorkerThreads, ARefusedCreationUsesUpItsId) {
    StartThreadRuntime();
    Job first, second;
    first.release = second.release = true;
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &first), 1);
    platform::RefuseNextThreadStarts(1);
    // The entry never ran for this Job, so the next creation can use the same one.
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &second), -1);
    EXPECT_EQ(CreateWorkerThread(&Job::Run, &second), 3);
    EXPECT_EQ(WaitWorkerThread(2, WAIT_FOREVER), 1) << "the refused id has no thread";
    EXPECT_EQ(WaitWorkerThread(-1, WAIT_FOREVER), 1) << "what a failed creation returned";
    EXPECT_EQ(WaitWorkerThread(1, WAIT_FOREVER), 1);
    EXPECT_EQ(WaitWorkerThread(3, WAIT_FOREVER), 1);
    EXPECT_EQ(ListedWorkerCount(), 0);
}

// The same through a refusal of the system itself (see the platform tests).
TEST_F(WorkerThreads, ASystemRefusalUsesUpItsIdToo) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::Inherit), [] {
        StartThreadRuntime();
        pthread_attr_t original, huge;
        ASSERT_EQ(pthread_getattr_default_np(&original), 0);
        ASSERT_EQ(pthread_attr_init(&huge), 0);
        // Workers choose their stack size but keep the process's default
        // guard: a guard larger than the address space cannot be mapped.
        ASSERT_EQ(pthread_attr_setguardsize(&huge, std::size_t{1} << 50), 0);
        // The default attributes belong to the whole process, so they are put back before the next
        // creation; otherwise that one would be refused as well.
        ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
        Job job;
        job.release = true;
        EXPECT_EQ(CreateWorkerThread(&Job::Run, &job), -1);
        ASSERT_EQ(pthread_setattr_default_np(&original), 0);
        pthread_attr_destroy(&huge);
        pthread_attr_destroy(&original);
        EXPECT_EQ(CreateWorkerThread(&Job::Run, &job), 2);
        EXPECT_EQ(WaitWorkerThread(2, WAIT_FOREVER), 1);
        EXPECT_TRUE(job.done.load());
        EXPECT_EQ(StopThreadRuntime(), 1);
    }));
}

TEST_F(WorkerThreads, WaitModes) {
    StartThreadRuntime();
    Job job;
    const int id = CreateWorkerThread(&Job::Run, &job);
    ASSERT_EQ(id, 1);
    // With the worker known to be in its loop, the zeros below speak of a running thread and not
    // of one yet to begin.
    ASSERT_TRUE(WaitFor([&] { return job.started.load(); }));

    EXPECT_EQ(WaitWorkerThread(id, WAIT_POLL), 0) << "still running";
    EXPECT_EQ(WaitWorkerThread(id, 5), 0) << "an unknown mode does not wait";
    EXPECT_EQ(WaitWorkerThread(id, 0), 0);
    // Were the combination taken as WAIT_FOREVER, this call would hang, because the job is
    // released only further down.
    EXPECT_EQ(WaitWorkerThread(id, WAIT_FOREVER | WAIT_POLL), 0);
    // Id 2 is the next one to be given out and counts as unknown until then. The unknown mode 5
    // also returns 1 here but 0 for the running worker, so a missing thread decides the result
    // before the mode does.
    for (int unknownId : {0, -1, -7, 2, 1000}) {
        EXPECT_EQ(WaitWorkerThread(unknownId, WAIT_FOREVER), 1) << "id " << unknownId;
        EXPECT_EQ(WaitWorkerThread(unknownId, 5), 1) << "id " << unknownId;
    }
    EXPECT_FALSE(job.done.load());

    job.release.store(true, std::memory_order_release);
    EXPECT_EQ(WaitWorkerThread(id, WAIT_FOREVER), 1);
    EXPECT_TRUE(job.done.load(std::memory_order_acquire)) << "the wait returned before the end";
    // Once the entry has returned the thread unlists itself; every mode then
    // reports it ended.
    EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }));
    EXPECT_EQ(WaitWorkerThread(id, WAIT_POLL), 1);
    EXPECT_EQ(WaitWorkerThread(id, 5), 1);
}

TEST_F(WorkerThreads, PollSeesTheEndWithoutBlocking) {
    StartThreadRuntime();
    Job job;
    const int id = CreateWorkerThread(&Job::Run, &job);
    ASSERT_GT(id, 0);
    // Holds even if the worker has not begun yet, since it cannot end before the release below.
    EXPECT_EQ(WaitWorkerThread(id, WAIT_POLL), 0);
    job.release.store(true, std::memory_order_release);
    EXPECT_TRUE(WaitFor([&] { return WaitWorkerThread(id, WAIT_POLL) == 1; }));
    EXPECT_TRUE(job.done.load(std::memory_order_acquire));
}

// A waiter that found the thread keeps a handle it can still wait on after
// the thread has removed its own record. Each round lets the thread end at
// about the moment the waiter looks it up, so both orders occur.
TEST_F(WorkerThreads, AWaitThatFoundTheThreadSurvivesItsUnlisting) {
    StartThreadRuntime();
    // All rounds share one runtime, so the ids climb from 1 to 200. Each round has its own Job,
    // which is gone when the round ends.
    for (int round = 0; round < 200; ++round) {
        Job job;
        const int id = CreateWorkerThread(&Job::Run, &job);
        ASSERT_GT(id, 0);
        int result = -1;
        std::thread waiter([&] {
            // Releasing right before the wait brings the thread's end close to the lookup. If the
            // record is already gone, the id is unknown and the wait returns 1 as well, so both
            // orders give the same result.
            job.release.store(true, std::memory_order_release);
            result = WaitWorkerThread(id, WAIT_FOREVER);
        });
        waiter.join();
        // A plain int is enough for the result, as the join orders the waiter's write before this
        // read.
        ASSERT_EQ(result, 1) << "round " << round;
        ASSERT_TRUE(job.done.load(std::memory_order_acquire)) << "round " << round;
    }
    EXPECT_TRUE(WaitFor([] { return ListedWorkerCount() == 0; }));
}

TEST_F(WorkerThreads, ManyWaitersOnOneThreadAllSeeItsEnd) {
    StartThreadRuntime();
    Job job;
    const int id = CreateWorkerThread(&Job::Run, &job);
    ASSERT_GT(id, 0);
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            // A waiter counts only if done is already set when its wait returns, so one that came
            // back too early would leave the total below 4.
            if (WaitWorkerThread(id, WAIT_FOREVER) == 1 &&
                job.done.load(std::memory_order_acquire)) {
                ended.fetch_add(1);
            }
        });
    }
    // Some waiters may not have reached their wait yet; those that come after the end must get 1
    // too.
    job.release.store(true, std::memory_order_release);
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(ended.load(), 4);
}

TEST_F(WorkerThreads, OnlyTheStartingThreadCanStop) {
    StartThreadRuntime();
    Job job;
    const int id = CreateWorkerThread(&Job::Run, &job);
    ASSERT_GT(id, 0);
    // Neither result of a stop is -1, so the value shows whether the other thread stored one.
    int fromOtherThread = -1;
    std::thread other([&] { fromOtherThread = StopThreadRuntime(); });
    other.join();
    // The refused stop must leave the runtime started and the worker both running and listed.
    EXPECT_EQ(fromOtherThread, 0);
    EXPECT_TRUE(IsThreadRuntimeStarted());
    EXPECT_EQ(WaitWorkerThread(id, WAIT_POLL), 0) << "the worker must still run";
    EXPECT_EQ(ListedWorkerCount(), 1);
    job.release.store(true, std::memory_order_release);
    EXPECT_EQ(WaitWorkerThread(id, WAIT_FOREVER), 1);
    EXPECT_EQ(StopThreadRuntime(), 1);
    EXPECT_EQ(StopThreadRuntime(), 0);
}

TEST_F(WorkerThreads, StopEndsWorkersThatNeverReturn) {
    StartThreadRuntime();
    Job stuck[3];
    for (Job& job : stuck) ASSERT_GT(CreateWorkerThread(&Job::Run, &job), 0);
    Job finished;
    finished.release = true;
    const int finishedId = CreateWorkerThread(&Job::Run, &finished);
    ASSERT_EQ(WaitWorkerThread(finishedId, WAIT_FOREVER), 1);
    // Makes sure the stop below meets threads inside their loops and not ones still starting.
    for (Job& job : stuck) ASSERT_TRUE(WaitFor([&] { return job.started.load(); }));
    EXPECT_EQ(ListedWorkerCount(), 3) << "the finished worker unlisted itself";

    // The three jobs are never released, so a stop that waited for them to return would hang here.
    EXPECT_EQ(StopThreadRuntime(), 1);
    EXPECT_FALSE(IsThreadRuntimeStarted());
    for (Job& job : stuck) EXPECT_FALSE(job.done.load()) << "ended by force, not by release";

    // This second runtime is left for TearDown to stop.
    StartThreadRuntime();
    EXPECT_EQ(ListedWorkerCount(), 0) << "a new start begins an empty list";
}

// The workers are released beforehand and not waited for, so the stop may find each one starting,
// running or just unlisting itself. The jobs go at the end of the round, so a worker that outlived
// the stop would write into a dead Job.
TEST_F(WorkerThreads, StopRacingWorkersThatAreEndingOnTheirOwn) {
    for (int round = 0; round < 50; ++round) {
        StartThreadRuntime();
        Job jobs[4];
        for (Job& job : jobs) {
            job.release = true;
            ASSERT_GT(CreateWorkerThread(&Job::Run, &job), 0);
        }
        ASSERT_EQ(StopThreadRuntime(), 1) << "round " << round;
    }
}

}  // namespace
}  // namespace ostrel
