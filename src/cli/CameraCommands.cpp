// ledctl camera search, plates and send485: the plate cameras through their client libraries
// (libKqLPRSDK for "004相机" cameras, libice_ipcsdk for "005相机" cameras), the same libraries
// ledconf links. Every result is one JSON object on a line of its own.
#include "cli/CameraCommon.h"

int RunCamera(TCliContext &ctx)
{
    using namespace camcli;
    const auto &args = ctx.Remaining();
    if (args.empty())
        TCliContext::Fail("missing camera command: search, plates or send485 (see " + ctx.Path() + " --help)");
    if (args.front() == "--help" || args.front() == "-h") {
        ctx.Out() << "Usage: " << ctx.Path() << " search|plates|send485 [ARGS]   (" << ctx.Path()
                  << " COMMAND --help for each)\n"
                  << "Plate cameras through their libraries; one JSON object per result.\n"
                     "  search   list the cameras that answer the searches\n"
                     "  plates   log in and print the plate results\n"
                     "  send485  send a frame through the camera's RS-485 port, print the board's answer\n";
        return CliOk;
    }
    const std::string verb = ctx.Next("search, plates or send485");
    TCliContext sub = ctx.Sub(verb);
    if (verb == "search")
        return RunCameraSearch(sub);
    if (verb == "plates")
        return RunCameraPlates(sub);
    if (verb == "send485")
        return RunCameraSend485(sub);
    TCliContext::Fail("unknown camera command '" + verb + "' (search, plates, send485)");
}
