/*
 * Turns the outcome of a command, a return value or an exception, into an exit status. Error text
 * is held back until the end hook has received the status, and only then printed. The second
 * function maps a command's part to its module's file name.
 */
#include "cli/TCliRun.h"

#include "protocol/TProtocolError.h"

#include <exception>
#include <iostream>
#include <optional>

int RunCliCommand(int (*run)(TCliContext &), const std::vector<std::string> &args,
                  TCliRunEnd onEnd)
{
    int rc = CliFailed;
    std::optional<std::string> error;
    try {
        // Needs a non-empty args: {"search", "--json"} gives the context {"--json"} and the path
        // "ledctl search".
        TCliContext ctx(std::vector<std::string>(args.begin() + 1, args.end()),
                        std::string("ledctl ") + args[0], std::cout, std::cerr);
        rc = run(ctx);
        std::cout.flush();
    } catch (const TCliUsageError &e) {
        // Caught ahead of std::exception, its base, which would give status 1.
        rc = CliBadInput;
        error = e.what();
    } catch (const TProtocolError &e) {
        rc = CliBadInput;
        error = e.what();
    } catch (const std::exception &e) {
        rc = CliFailed;
        error = e.what();
    }
    if (onEnd)
        onEnd(args, rc);
    if (error)
        std::cerr << cli::OneLine("ledctl: " + *error) << '\n';
    return rc;
}

std::string CliModuleFile(TCliPart part)
{
    switch (part) {
    case TCliPart::core:
        break;
    case TCliPart::search:
        return "ledctl_search.so";
    case TCliPart::net:
        return "ledctl_net.so";
    case TCliPart::camera:
        return "ledctl_camera.so";
    }
    return {};
}
