// ledctl: offline protocol tools (and, with the transport, device commands) for scripting and
// for checking frames by hand. Texts on the command line are UTF-8; frames carry GBK.
#include "cli/TChangeLog.h"
#include "cli/TCliContext.h"
#include "protocol/TProtocolError.h"

#include "kq_version.h"

#include <cstdio>
#include <exception>
#include <iomanip>
#include <iostream>

#define KQ_CLI_COMMAND(name, function, usage, summary) int function(TCliContext &ctx);
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND

namespace {

struct TCliCommand
{
    const char *name;
    int (*run)(TCliContext &);
    const char *usage;
    const char *summary;
};

constexpr TCliCommand kCommands[] = {
#define KQ_CLI_COMMAND(name, function, usage, summary) {name, function, usage, summary},
#include "cli/TCliCommands.inc"
#undef KQ_CLI_COMMAND
};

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
            if (args[0] == c.name) {
                TCliContext ctx(std::vector<std::string>(args.begin() + 1, args.end()),
                                std::string("ledctl ") + c.name, std::cout, std::cerr);
                int rc = CliFailed;
                try {
                    rc = c.run(ctx);
                } catch (const TCliUsageError &) {
                    if (TChangeLog::Changes(args))
                        TChangeLog::Append(args, CliBadInput);
                    throw;
                } catch (const TProtocolError &) {
                    if (TChangeLog::Changes(args))
                        TChangeLog::Append(args, CliBadInput);
                    throw;
                } catch (const std::exception &) {
                    if (TChangeLog::Changes(args))
                        TChangeLog::Append(args, CliFailed);
                    throw;
                }
                std::cout.flush();
                // Operations that change a device also go to ledctl's own log.
                if (TChangeLog::Changes(args))
                    TChangeLog::Append(args, rc);
                return rc;
            }
        }
        std::cerr << cli::OneLine("ledctl: unknown command '" + args[0] + "' (see ledctl --help)")
                  << '\n';
        return CliBadInput;
    } catch (const TCliUsageError &e) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + e.what()) << '\n';
        return CliBadInput;
    } catch (const TProtocolError &e) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + e.what()) << '\n';
        return CliBadInput;
    } catch (const std::exception &e) {
        std::cerr << cli::OneLine(std::string("ledctl: ") + e.what()) << '\n';
        return CliFailed;
    }
}
