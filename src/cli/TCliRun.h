#pragma once

#include "cli/TCliContext.h"

#include <string>
#include <vector>

// Running one ledctl command, shared by the program and its modules (see TCliCommands.inc).

// Where a command lives: in the program itself or in one of the modules beside it.
enum class TCliPart { core, search, net, camera };

struct TCliCommand
{
    const char *name;
    TCliPart part;
    int (*run)(TCliContext &); // null in a binary that does not hold the command
    const char *usage;
    const char *summary;
};

// Told the status of every run of a command (also when it ended with an error), before the
// error's line is printed.
using TCliRunEnd = void (*)(const std::vector<std::string> &args, int status);

// Runs `run` on the arguments (args[0] is the command's name) with ledctl's handling of errors:
// bad input (TCliUsageError, TProtocolError) prints one line "ledctl: ..." on stderr and gives
// status 2; any other exception prints its line and gives 1. stdout is flushed at the end.
int RunCliCommand(int (*run)(TCliContext &), const std::vector<std::string> &args,
                  TCliRunEnd onEnd = nullptr);

// The name of the module file of a part ("ledctl_search.so"); empty for the core.
std::string CliModuleFile(TCliPart part);

// The entry every module exports under the name kCliModuleEntry (C linkage, so that the
// program finds it by that name): runs the command args[0] of that module and returns
// ledctl's exit status.
using TCliModuleEntry = int (*)(const std::vector<std::string> *args);
inline constexpr const char *kCliModuleEntry = "kq_ledctl_module_run";
