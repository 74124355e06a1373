// ledctl: offline protocol tools (and, with the transport, device commands) for scripting and
// for checking frames by hand. Texts on the command line are UTF-8; frames carry GBK.
//
// The program itself is plain C++ and holds the offline commands, so that they start as fast
// as a small C program; the device commands live in modules beside it (TCliCommands.inc),
// loaded when one of them runs. The multicast search runs in the program itself too
// (TCliSearch.h): it is what scripts call most, and loading Qt would be most of its time.
#include "cli/TCliContext.h"
#include "cli/TCliRun.h"
#include "cli/TCliSearch.h"

#include "kq_version.h"

#include <cstdio>
#include <exception>
#include <iomanip>
#include <iostream>

#include <dlfcn.h>
#include <unistd.h>

// The core's commands are here; the others are only named (their functions are in modules).
#define KQ_CLI_FUNCTION_core(function) function
#define KQ_CLI_FUNCTION_search(function) nullptr
#define KQ_CLI_FUNCTION_net(function) nullptr
#define KQ_CLI_FUNCTION_camera(function) nullptr
#define KQ_CLI_DECLARE_core(function) int function(TCliContext &ctx);
#define KQ_CLI_DECLARE_search(function)
#define KQ_CLI_DECLARE_net(function)
#define KQ_CLI_DECLARE_camera(function)
#define KQ_CLI_COMMAND(name, part, function, usage, summary) KQ_CLI_DECLARE_##part(function)
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND

namespace {

constexpr TCliCommand kCommands[] = {
#define KQ_CLI_COMMAND(name, part, function, usage, summary)                                      \
    {name, TCliPart::part, KQ_CLI_FUNCTION_##part(function), usage, summary},
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND
};

// The folder of the running program (symbolic links resolved), with a trailing slash.
std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// Commands of a module whose common forms the program runs itself; the function returns
// CliInModule for the forms it leaves to the module.
struct TInProgram
{
    const char *name;
    int (*run)(TCliContext &);
};
constexpr TInProgram kInProgram[] = {{"search", RunSearchInProgram}};

// Runs a command of a module: loads the module from the program's folder and hands it the
// arguments. A module that cannot be loaded is a failure (status 1) with one line on stderr.
int RunInModule(const TCliCommand &command, const std::vector<std::string> &args)
{
    const std::string file = ProgramFolder() + CliModuleFile(command.part);
    // Lazy binding: the module's calls into its libraries are resolved as they are made.
    void *module = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const char *why = module ? nullptr : ::dlerror();
    auto entry = module ? reinterpret_cast<TCliModuleEntry>(::dlsym(module, kCliModuleEntry))
                        : nullptr;
    if (module && !entry)
        why = ::dlerror();
    if (!entry) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + command.name +
                                  " cannot run: its module could not be loaded (" +
                                  (why ? why : file.c_str()) + ")")
                  << '\n';
        return CliFailed;
    }
    // The module stays loaded until the process ends (its threads and static objects may
    // outlive the command).
    return entry(&args);
}

// Runs a module's command: in the program when it runs that form itself, else in the module.
// The module must be there in either case (an installation without it is reported alike for
// every form of its commands).
int RunModuleCommand(const TCliCommand &command, const std::vector<std::string> &args)
{
    const std::string file = ProgramFolder() + CliModuleFile(command.part);
    if (::access(file.c_str(), R_OK) == 0) {
        for (const TInProgram &own : kInProgram) {
            if (args[0] != own.name)
                continue;
            const int rc = RunCliCommand(own.run, args);
            if (rc != CliInModule)
                return rc;
        }
    }
    return RunInModule(command, args);
}

void PrintHelp(std::ostream &out)
{
    out << "Usage: ledctl COMMAND [ARGS]   (ledctl COMMAND --help for each command)\n"
           "       ledctl --help | --version\n"
           "ledctl " KQ_VERSION ": protocol tools for LED display and voice controllers and "
           "advertising boards.\n"
           "Texts are given in UTF-8; frames carry them as GBK. Frames are printed as hex text.\n"
           "\nCommands:\n";
    for (const auto &c : kCommands)
        out << "  " << std::left << std::setw(44) << c.usage << ' ' << c.summary << '\n';
    out << "\nExit status: 0 done, 1 the answer is no (a frame fails its checks, no reply),\n"
           "2 bad input (one line on stderr), 3 a camera refused the login.\n";
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) {
            std::cerr << "ledctl: missing command (see ledctl --help)\n";
            return CliBadInput;
        }
        const bool wantsHelp = args[0] == "--help" || args[0] == "-h" || args[0] == "help";
        const bool wantsVersion = args[0] == "--version" || args[0] == "-V";
        if ((wantsHelp || wantsVersion) && args.size() > 1) {
            std::cerr << "ledctl: " << args[0] << " takes nothing after it\n";
            PrintHelp(std::cerr);
            return CliBadInput;
        }
        if (wantsHelp) {
            PrintHelp(std::cout);
            return CliOk;
        }
        if (wantsVersion) {
            std::cout << "ledctl " KQ_VERSION "\n";
            return CliOk;
        }
        if (!args[0].empty() && args[0][0] == '-') {
            std::cerr << cli::OneLine("ledctl: unknown option '" + args[0] + "'") << '\n';
            PrintHelp(std::cerr);
            return CliBadInput;
        }
        for (const auto &c : kCommands) {
            if (args[0] == c.name)
                return c.run ? RunCliCommand(c.run, args) : RunModuleCommand(c, args);
        }
        std::cerr << cli::OneLine("ledctl: unknown command '" + args[0] + "' (see ledctl --help)")
                  << '\n';
        return CliBadInput;
    } catch (const TCliUsageError &e) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + e.what()) << '\n';
        return CliBadInput;
    } catch (const std::exception &e) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + e.what()) << '\n';
        return CliFailed;
    }
}
