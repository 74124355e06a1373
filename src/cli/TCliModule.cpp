// The entry of a ledctl module, compiled once per module with KQ_CLI_PART_<part> defined: the
// commands of TCliCommands.inc that belong to the module, run as the program runs its own.
#include "cli/TCliContext.h"
#include "cli/TCliRun.h"

#ifdef KQ_CLI_CHANGE_LOG
#include "cli/TChangeLog.h"
#endif

#include <iostream>

// This module's functions are taken; the others are only named.
#define KQ_CLI_FUNCTION_core(function) nullptr
#ifdef KQ_CLI_PART_search
#define KQ_CLI_FUNCTION_search(function) function
#else
#define KQ_CLI_FUNCTION_search(function) nullptr
#endif
#ifdef KQ_CLI_PART_net
#define KQ_CLI_FUNCTION_net(function) function
#else
#define KQ_CLI_FUNCTION_net(function) nullptr
#endif
#ifdef KQ_CLI_PART_camera
#define KQ_CLI_FUNCTION_camera(function) function
#else
#define KQ_CLI_FUNCTION_camera(function) nullptr
#endif

#define KQ_CLI_COMMAND(name, part, function, usage, summary) int function(TCliContext &ctx);
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND

namespace {

struct TModuleCommand
{
    const char *name;
    int (*run)(TCliContext &);
};

constexpr TModuleCommand kCommands[] = {
#define KQ_CLI_COMMAND(name, part, function, usage, summary) {name, KQ_CLI_FUNCTION_##part(function)},
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND
};

#ifdef KQ_CLI_CHANGE_LOG
// Operations that change a device also go to ledctl's own log.
void LogChange(const std::vector<std::string> &args, int status)
{
    if (TChangeLog::Changes(args))
        TChangeLog::Append(args, status);
}
constexpr TCliRunEnd kOnEnd = LogChange;
#else
constexpr TCliRunEnd kOnEnd = nullptr;
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) int
kq_ledctl_module_run(const std::vector<std::string> *args)
{
    if (!args || args->empty())
        return CliBadInput;
    for (const TModuleCommand &c : kCommands) {
        if (c.run && (*args)[0] == c.name)
            return RunCliCommand(c.run, *args, kOnEnd);
    }
    std::cerr << "ledctl: " << (*args)[0] << " is not a command of this module\n";
    return CliFailed;
}
