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

// A window that does not keep up with the plates holds one waiting plate: the newest, the older
// ones dropped and counted.
TEST(TCallbackRelay, ALaggingWindowGetsTheNewestPlateOnly)
{
    QObject window;
    TCallbackRelay *relay = TCallbackRelay::Make(&window);
    std::vector<int> shown;
    std::thread camera([&] {
        for (int plate = 1; plate <= 1000; ++plate)
            relay->PostLatest([&shown, plate](QObject *) { shown.push_back(plate); });
    });
    camera.join(); // the window's thread did not turn meanwhile
    kqtest::TParkSim::SpinUntil([&] { return !shown.empty(); }, 10000);
    kqtest::TParkSim::SpinUntil([] { return false; }, 50);
    EXPECT_EQ(shown, std::vector<int>{1000});
    EXPECT_EQ(relay->Dropped(), 999u);
    relay->Detach();
    TCallbackRelay::ReleaseAll();
}
