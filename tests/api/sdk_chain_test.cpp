#include "api/sdk_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orvica {
namespace {

TEST(SdkChain, FindsEachOfThreeInstancesInEveryOrder) {
    CSdkChain chain;
    std::vector<int32_t> handles;
    std::vector<COrvica*> instances;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(chain.Create());
        ASSERT_NE(handles.back(), 0);
        instances.push_back(chain.Lookup(handles.back())->instance.get());
    }
    std::vector<int> order = {0, 1, 2};
    do {
        for (int index : order) {
            CSDKDATA* entry = chain.Lookup(handles[index]);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->instance.get(), instances[index]);
            // A found entry is left at head, where the next lookup of the
            // same handle matches at once.
            EXPECT_EQ(&chain.head->data, entry);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SdkChain, ReleasingTheMiddleInstanceLeavesTheOthersReachable) {
    CSdkChain chain;
    const int32_t oldest = chain.Create();
    const int32_t middle = chain.Create();
    const int32_t newest = chain.Create();
    ASSERT_EQ(chain.Release(middle), 1);
    EXPECT_EQ(chain.Count(), 2);
    EXPECT_EQ(chain.Lookup(middle), nullptr);
    EXPECT_NE(chain.Lookup(oldest), nullptr);
    EXPECT_NE(chain.Lookup(newest), nullptr);
    EXPECT_NE(chain.Lookup(oldest), nullptr);
}

TEST(SdkChain, UnknownHandleEndsAfterOneTurn) {
    CSdkChain chain;
    std::vector<int32_t> handles;
    for (int i = 0; i < 4; ++i)
        handles.push_back(chain.Create());
    int32_t unknown = 12345;
    while (std::find(handles.begin(), handles.end(), unknown) != handles.end())
        ++unknown;
    // Starting from every position of head.
    for (int32_t start : handles) {
        ASSERT_NE(chain.Lookup(start), nullptr);
        EXPECT_EQ(chain.Lookup(unknown), nullptr);
        EXPECT_EQ(chain.Count(), 4);
    }
    EXPECT_EQ(chain.Remove(unknown), 0);
}

TEST(SdkChain, EmptyChainFindsNothing) {
    CSdkChain chain;
    EXPECT_EQ(chain.Lookup(1), nullptr);
    EXPECT_EQ(chain.Remove(1), 0);
    EXPECT_EQ(chain.Release(1), 0);
    EXPECT_EQ(chain.DeleteHead(), 0);
    EXPECT_FALSE(chain.Acquire(1));
}

TEST(SdkChain, SecondReleaseOfAHandleFails) {
    CSdkChain chain;
    const int32_t handle = chain.Create();
    EXPECT_EQ(chain.Release(handle), 1);
    EXPECT_EQ(chain.Release(handle), 0);
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_EQ(chain.head, nullptr);
}

TEST(SdkChain, NewHandlesAreNonZeroAndDistinct) {
    CSdkChain chain;
    std::vector<int32_t> handles;
    for (int i = 0; i < 50; ++i) {
        const int32_t handle = chain.Create();
        EXPECT_GT(handle, 0);
        EXPECT_EQ(std::count(handles.begin(), handles.end(), handle), 0);
        handles.push_back(handle);
    }
    for (int32_t handle : handles)
        EXPECT_EQ(chain.Release(handle), 1);
}

TEST(SdkChain, RingLinksStayConsistentAfterRemovals) {
    CSdkChain chain;
    std::vector<int32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(chain.Create());
    ASSERT_EQ(chain.Remove(handles[0]), 1);
    ASSERT_EQ(chain.Remove(handles[3]), 1);
    ASSERT_EQ(chain.count, 3);
    auto* node = chain.head;
    for (int i = 0; i < chain.count; ++i) {
        EXPECT_EQ(node->next->prev, node);
        EXPECT_EQ(node->prev->next, node);
        node = node->next;
    }
    EXPECT_EQ(node, chain.head) << "the ring does not close after count nodes";
}

// Cameras opened and closed on several threads while other handles stay in
// use; the sanitizers watch the ring and the instances.
TEST(SdkChain, HandlesComeAndGoOnSeveralThreadsWhileOthersAreUsed) {
    CSdkChain chain;
    std::vector<int32_t> steady;
    for (int i = 0; i < 3; ++i)
        steady.push_back(chain.Create());

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> users;
    for (int32_t handle : steady) {
        users.emplace_back([&, handle] {
            int32_t value = 0;
            while (!stop.load()) {
                auto instance = chain.Acquire(handle);
                if (!instance || instance->SetWaitTime(++value % 100) != 1 || instance->GetWaitTime() < 0)
                    failures.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> churners;
    for (int t = 0; t < 4; ++t) {
        churners.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const int32_t handle = chain.Create();
                const bool reachable = handle != 0 && static_cast<bool>(chain.Acquire(handle));
                const bool released = chain.Release(handle) == 1;
                const bool gone = !chain.Acquire(handle);
                if (!reachable || !released || !gone)
                    failures.fetch_add(1);
            }
        });
    }
    for (auto& thread : churners)
        thread.join();
    stop = true;
    for (auto& thread : users)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(chain.Count(), 3);
    for (int32_t handle : steady)
        EXPECT_EQ(chain.Release(handle), 1);
}

// A call racing the release of its own handle works on a live instance or
// finds the handle gone; it never sees a destroyed one.
TEST(SdkChain, ReleaseWaitsForACallInProgress) {
    CSdkChain chain;
    const int32_t handle = chain.Create();
    auto instance = chain.Acquire(handle);
    ASSERT_TRUE(instance);

    std::atomic<bool> released{false};
    std::thread releaser([&] {
        EXPECT_EQ(chain.Release(handle), 1);
        released = true;
    });
    // The handle reads as unregistered as soon as the release has begun...
    while (chain.Acquire(handle))
        std::this_thread::yield();
    // ...while the call that got in first still has its instance.
    EXPECT_FALSE(released.load());
    EXPECT_EQ(instance->SetWaitTime(5), 1);
    EXPECT_EQ(instance->GetWaitTime(), 5);
    { auto done = std::move(instance); }
    releaser.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(chain.Lookup(handle), nullptr);
}

// A nested event loop inside a call may release the same camera; the
// release must neither wait for itself nor pull the instance from under the
// call.
TEST(SdkChain, ReleaseFromInsideACallOnTheSameHandle) {
    CSdkChain chain;
    const int32_t handle = chain.Create();
    {
        auto instance = chain.Acquire(handle);
        ASSERT_TRUE(instance);
        EXPECT_EQ(chain.Release(handle), 1);
        EXPECT_FALSE(chain.Acquire(handle));
        EXPECT_EQ(chain.Release(handle), 0);
        EXPECT_EQ(instance->SetWaitTime(7), 1);
        EXPECT_EQ(instance->GetWaitTime(), 7);
    }
    EXPECT_EQ(chain.Lookup(handle), nullptr);
    EXPECT_EQ(chain.Count(), 0);
}

}  // namespace
}  // namespace orvica
