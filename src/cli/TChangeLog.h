#pragma once

#include <string>
#include <vector>

// ledctl's own log of the operations that change a device (send, upload, whitelist, camera
// send485): one line per run, appended to "changes.log" in ledctl's data folder (TDataFolder:
// KQ_DATA_DIR, the setting DataFolder, else ~/.local/share/ledconf/ledctl):
//   "yyyy-mm-dd hh:mm:ss  ledctl ARGS...  -> status N (done|no|bad input|failed|refused)"
// Arguments are quoted when they hold blanks. A file past 5 MiB is renamed to changes.log.1
// (replacing an older one) before the line. A folder that cannot be written gives one line on
// stderr and the command's status stays as it was.
struct TChangeLog
{
    // True for the commands above.
    static bool Changes(const std::vector<std::string> &args);
    // The line for a run (without the time stamp and the line end).
    static std::string Describe(const std::vector<std::string> &args, int status);
    // Appends the line for a run; false (with the message on stderr) when it cannot.
    static bool Append(const std::vector<std::string> &args, int status);
};
