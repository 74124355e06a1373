#pragma once

#include <string>

// Where the tests find what the build made and the committed fixture files.
namespace kqtest {

// The folder holding the built programs (parksim, ledctl, ...).
std::string BinDir();
// tests/fixtures of the source tree.
std::string FixturesDir();
// Full path of a fixture file.
std::string Fixture(const std::string &name);

// Moves the calling process into a network namespace of its own, with only "lo" (up).
// Call it at the start of a test case, before any thread or socket exists: every thread and
// child process started afterwards lives in that namespace, so any address may be used there.
// Returns false (and says why in *why) where the process may not do it (not root); the test
// then skips with that message.
bool EnterPrivateNetwork(std::string *why);

// Runs a shell command (used for `ip` set-up inside the private namespace); returns its exit
// status, or -1 when it could not be started.
int Shell(const std::string &command);

} // namespace kqtest

// Skips the current test unless it runs in a private network namespace of its own.
#define KQ_REQUIRE_PRIVATE_NETWORK()                                                            \
    do {                                                                                        \
        std::string kqWhy;                                                                      \
        if (!::kqtest::EnterPrivateNetwork(&kqWhy))                                             \
            GTEST_SKIP() << "needs a private network namespace (run as root): " << kqWhy;       \
    } while (false)
