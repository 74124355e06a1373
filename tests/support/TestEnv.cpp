/*
 * Finds the built programs and fixtures, and gives the test process a network namespace set up
 * through Shell.
 */
#include "support/TestEnv.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kqtest {

namespace {
std::string EnvOr(const char *name, const char *fallback)
{
    // A variable that is set but empty counts as unset.
    const char *value = std::getenv(name);
    return (value && *value) ? std::string(value) : std::string(fallback);
}
} // namespace

std::string BinDir() { return EnvOr("KQ_BIN_DIR", KQ_BIN_DIR_DEFAULT); }

std::string FixturesDir() { return EnvOr("KQ_FIXTURES", KQ_FIXTURES_DEFAULT); }

std::string Fixture(const std::string &name) { return FixturesDir() + "/" + name; }

bool EnterPrivateNetwork(std::string *why)
{
    // Kept for the whole process, so later test cases stay in the namespace already entered.
    static bool entered = false;
    if (entered)
        return true;
    if (::unshare(CLONE_NEWNET) != 0) {
        if (why)
            *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    if (Shell("ip link set lo up") != 0) {
        if (why)
            *why = "could not bring up lo in the new namespace (is iproute2 installed?)";
        return false;
    }
    entered = true;
    return true;
}

int Shell(const std::string &command)
{
    const int status = std::system(command.c_str());
    if (status == -1)
        return -1;
    // system() gives a wait status: exit code 3 arrives as 0x300 and comes out as 3; death by a
    // signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kqtest
