#include "camdemo/TCallbackRelay.h"

#include "support/TParkSim.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Library threads post while the window goes: nothing arrives after the detach, and nothing
// touches the window once it is deleted (run under AddressSanitizer to see the latter).
TEST(TCallbackRelay, PostsStopAtDetachWhileThreadsPost)
{
    auto *window = new QObject;
    int received = 0;
    TCallbackRelay *relay = TCallbackRelay::Make(window);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop)
                relay->Post([&received](QObject *) { ++received; });
        });
    kqtest::TParkSim::SpinUntil([&] { return received > 100; }, 10000);
    relay->Detach();
    delete window; // its queued posts go with it
    const int atDelete = received;
    EXPECT_GT(atDelete, 0);
    kqtest::TParkSim::SpinUntil([] { return false; }, 50);
    EXPECT_EQ(received, atDelete);
    EXPECT_FALSE(relay->Post([](QObject *) {}));
    stop = true;
    for (std::thread &t : threads)
        t.join();
    TCallbackRelay::ReleaseAll();
}
