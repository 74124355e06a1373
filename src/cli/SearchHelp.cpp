/*
 * Prints the search usage and turns the command line into one TSearchOptions, which the search by
 * address and the multicast search both work from.
 */
#include "cli/TCliSearch.h"

#include <ostream>

void PrintSearchHelp(TCliContext &ctx)
{
    ctx.Out() << "Usage: " << ctx.Path() << " [--timeout MS] [--json]\n"
              << "Multicasts the device search (224.211.6.29, port 5000) through every network\n"
                 "card and lists the devices that answer within MS milliseconds (3000 when\n"
                 "omitted): one line per reply, tab-separated: IP, type, MAC, gateway, port,\n"
                 "edition and lane state (\"-\" when empty); with --json one array at the end,\n"
                 "whose \"foundBy\" names the network card (or address list) that found each.\n"
                 "With --ip ADDR|RANGE|CIDR (repeatable: 10.0.2.7, 10.0.2.1-40, 10.0.0.0/22)\n"
                 "the search goes by unicast to each of those addresses instead, at most RATE\n"
                 "requests a second (--rate, default 2000), for devices on other subnets.\n"
                 "Exit status 1 when no device answered.\n";
}

// Takes the options out of the context and ends with Done, so a caller cannot read further
// arguments afterwards; an unknown one fails here.
TSearchOptions TSearchOptions::Take(TCliContext &ctx)
{
    TSearchOptions options;
    options.timeoutMs =
        cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    options.json = ctx.TakeFlag("json");
    // Kept as raw text in the order given; RunSearch parses it, and an empty list is what sends it
    // to the multicast search.
    while (const auto text = ctx.TakeOption("ip"))
        options.addresses.push_back(*text);
    options.rate = cli::ParseInt(ctx.TakeOption("rate").value_or("2000"), 1, 100000, "rate");
    ctx.Done();
    return options;
}
