#include "cli/TCliRun.h"

#include "protocol/TProtocolError.h"

#include <exception>
#include <iostream>

int RunCliCommand(int (*run)(TCliContext &), const std::vector<std::string> &args,
                  TCliRunEnd onEnd)
{
    try {
        TCliContext ctx(std::vector<std::string>(args.begin() + 1, args.end()),
                        std::string("ledctl ") + args[0], std::cout, std::cerr);
        int rc = CliFailed;
        try {
            rc = run(ctx);
        } catch (const TCliUsageError &) {
            if (onEnd)
                onEnd(args, CliBadInput);
            throw;
        } catch (const TProtocolError &) {
            if (onEnd)
                onEnd(args, CliBadInput);
            throw;
        } catch (const std::exception &) {
            if (onEnd)
                onEnd(args, CliFailed);
            throw;
        }
        std::cout.flush();
        if (onEnd)
            onEnd(args, rc);
        return rc;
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
