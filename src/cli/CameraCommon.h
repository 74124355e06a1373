#pragma once

// What the ledctl camera commands share: the camera's address and family, the login secrets,
// the libraries' set-up, the "004相机" login, JSON and error lines, and waiting for a stop
// signal. One command per file: CameraSearchCommand.cpp, CameraPlatesCommand.cpp,
// CameraSend485Command.cpp; CameraCommands.cpp picks the command.
#include "cli/TCliContext.h"
#include "sdk/iceipc/ice_ipcsdk.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <QJsonObject>
#include <QString>

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace camcli {

using TSteady = std::chrono::steady_clock;

// The built-in login of "004相机" cameras and the key of their enciphered plates: the defaults
// of ledconf's and camdemo's settings. Other values come from a file or the environment, never
// from the command line, and are never printed.
inline constexpr const char *DefaultUser = "admin";
inline constexpr const char *DefaultPassword = "vetra";
inline constexpr const char *DefaultPlateKey = "860294713";
inline constexpr const char *PasswordVariable = "LEDCTL_CAMERA_PASSWORD";
inline constexpr const char *PlateKeyVariable = "LEDCTL_PLATE_KEY";
inline constexpr uint16_t KqCommandPort = 80;
inline constexpr uint16_t QorCommandPort = 8117; // fixed by the library
// The libraries give up on a camera that has not connected and greeted within this time.
inline constexpr int ConnectSeconds = 3;

enum class TFamily { Kq, Qor };

const char *FamilyName(TFamily family);
QString Gbk2Utf8(const char *text, std::size_t size);

// One JSON line on out, one error line ("ledctl: ...") on the context's error stream; one line
// at a time, whichever thread prints it.
void PrintJson(std::ostream &out, const QJsonObject &object);
void PrintError(TCliContext &ctx, const std::string &message);

// SIGINT and SIGTERM are blocked before the libraries start their threads, so that every thread
// inherits the block and Wait takes them: an interrupted command still logs out of the camera.
class TSignalWait final
{
public:
    enum class TEnd { Done, Deadline, Interrupted };

    TSignalWait()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    }

    // Until done() holds (looked at every 50 ms), the deadline passes or a stop signal comes.
    TEnd Wait(const std::function<bool()> &done, std::optional<TSteady::time_point> deadline)
    {
        for (;;) {
            if (done())
                return TEnd::Done;
            if (deadline && TSteady::now() >= *deadline)
                return TEnd::Deadline;
            const timespec slice{0, 50'000'000};
            if (sigtimedwait(&m_set, nullptr, &slice) > 0)
                return TEnd::Interrupted;
        }
    }

    // Runs work (a library call that may block for the connect time) on a thread of its own
    // while waiting for a stop signal; a signal ends the program at once (status 1).
    void Meanwhile(TCliContext &ctx, const std::function<void()> &work);

private:
    sigset_t m_set;
};

std::optional<TSteady::time_point> DeadlineAfter(int ms);

struct TCameraAddress
{
    std::string ip;
    uint16_t port = 0;
    std::string Text() const { return ip + ":" + std::to_string(port); }
};


// ADDR or ADDR:PORT, ADDR the IPv4 address of one camera.
TCameraAddress ParseCamera(const std::string &text, uint16_t defaultPort, bool portAllowed);
TFamily TakeFamily(TCliContext &ctx);
// A secret from the file of fileOption, else the environment variable, else the fallback.
std::string TakeSecret(TCliContext &ctx, const char *fileOption, const char *variable, const char *fallback,
                       const std::string &what);
std::string TakePassword(TCliContext &ctx);

// Library set-up for the command's lifetime.
struct TKqLibrary
{
    TKqLibrary() { KqLPRClient_Setup(); }
    ~TKqLibrary() { KqLPRClient_Cleanup(); }
};
struct TQorLibrary
{
    TQorLibrary() { ICE_IPCSDK_Init(); }
    ~TQorLibrary() { ICE_IPCSDK_Fini(); }
};

// Logs in to a "004相机" camera in two steps, so that a camera that cannot be reached, one
// that does not greet, one that does not answer and a refused login are told apart (only the
// refusal sets CliRefused). The device handle, or 0 after the error line with *rc set. A stop
// signal meanwhile ends the program.
int32_t KqLogin(TCliContext &ctx, TSignalWait &stopWait, const TCameraAddress &camera, const std::string &user,
                const std::string &password, int *rc);
// Opens a "005相机" camera's preview connection (no picture); the handle, or 0 after the error
// line. A stop signal meanwhile ends the program.
int32_t QorOpen(TCliContext &ctx, TSignalWait &stopWait, const TCameraAddress &camera, ICE_IPCSDK_OnPlate onPlate,
                void *user);
bool KqConnected(int32_t device);

int RunCameraSearch(TCliContext &ctx);
int RunCameraPlates(TCliContext &ctx);
int RunCameraSend485(TCliContext &ctx);

} // namespace camcli
