#pragma once

#include "camera/TBlackWhiteDto.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The current camera adapter as the tool windows use it, for a display board that hangs on a
// camera's RS-485 port (device kinds 1 and 2): frames go out through the camera, the link state
// is the camera's, and the white list window hands plates to the camera.
//
// The operations and their arguments are those of the camera adapter (TVideoBase), so an
// adapter is handed over by a thin forwarding object. The main window owns the adapter and
// gives the tools this view of it; it outlives every tool window that holds it. Calls come from the GUI thread, except DownloadWhiteList, which the
// white list window runs on a worker thread of its own so that the window stays responsive.
// Errors are results (false); the adapter logs why.
class TCameraLink
{
public:
    virtual ~TCameraLink() = default;

    // Writes the frame (frameText: its hex digits, no blanks; bytes: the same frame) to the
    // camera's RS-485 port. True when the camera took it; nothing is read back.
    virtual bool SendData(const QString &address, const QString &frameText,
                          const QByteArray &bytes) = 0;
    // The camera's connected flag.
    virtual bool IsConnected() = 0;
    // Downloads the entries as the camera's white list (kind 0). True on success.
    virtual bool DownloadWhiteList(int kind, const std::vector<TBlackWhiteDto> &entries) = 0;
};
