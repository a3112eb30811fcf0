// The main-thread queue: order, the drain boundary, and posting from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace moor {
namespace {

TEST(MainThreadQueue, DrainRunsOnlyWhatWasPostedBeforeIt) {
    MainThreadQueue q;
    std::vector<std::string> ran;
    q.post([&] {
        ran.push_back("a");
        // Posted while draining: must wait for the next frame, or a callback that
        // re-posts itself would spin the frame forever.
        q.post([&] { ran.push_back("c"); });
    });
    q.post([&] { ran.push_back("b"); });
    EXPECT_EQ(q.pending(), 2u);

    q.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(q.pending(), 1u);

    q.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(q.pending(), 0u);
    q.drain();  // empty drain is harmless
}

TEST(MainThreadQueue, ThrowingWorkKeepsTheRestOfItsBatchInOrder) {
    MainThreadQueue q;
    std::vector<int> ran;
    q.post([&] { ran.push_back(1); });
    q.post([] { throw std::runtime_error("boom"); });
    q.post([&] { ran.push_back(3); });
    EXPECT_THROW(q.drain(), std::runtime_error);
    q.post([&] { ran.push_back(4); });
    q.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(MainThreadQueue, PostsFromManyThreadsAllRunOnceInPerThreadOrder) {
    constexpr int kThreads = 8, kPerThread = 2000;
    MainThreadQueue q;
    std::vector<std::vector<int>> seen(kThreads);  // touched only by the draining thread
    std::atomic<int> finished{0};

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) q.post([&seen, t, i] { seen[t].push_back(i); });
            ++finished;
        });
    }
    // Drain concurrently with the posters, as the frame loop does.
    while (finished.load() < kThreads) q.drain();
    for (auto& th : posters) th.join();
    q.drain();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

}  // namespace
}  // namespace moor
