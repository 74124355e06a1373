// What the ledctl camera commands share (CameraCommon.h).
#include "cli/CameraCommon.h"

#include "protocol/TGbk.h"
#include "sdk/iceipc/ice_ipcsdk.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <QJsonDocument>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <mutex>
#include <thread>

namespace camcli {

// The same words that TakeFamily accepts for --family.
const char *FamilyName(TFamily family)
{
    return family == TFamily::Kq ? "kq" : "qor";
}

QString Gbk2Utf8(const char *text, std::size_t size)
{
    // strnlen stops at size, so a fixed-size field filled to its last byte, without a terminating
    // zero, is not read past its end.
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(text, ::strnlen(text, size))));
}

namespace {
std::mutex g_outLock; // one JSON line at a time, whichever thread prints it
} // namespace

void PrintJson(std::ostream &out, const QJsonObject &object)
{
    std::lock_guard lock(g_outLock);
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

void PrintError(TCliContext &ctx, const std::string &message)
{
    // The same lock as in PrintJson, so result and error lines do not mix when both streams go to
    // one terminal.
    std::lock_guard lock(g_outLock);
    ctx.Err() << cli::OneLine("ledctl: " + message) << std::endl;
}

std::optional<TSteady::time_point> DeadlineAfter(int ms)
{
    // Zero or less means no limit: Wait then goes on until its condition holds or a stop signal
    // comes.
    if (ms <= 0)
        return std::nullopt;
    return TSteady::now() + std::chrono::milliseconds(ms);
}

TCameraAddress ParseCamera(const std::string &text, uint16_t defaultPort, bool portAllowed)
{
    TCameraAddress camera;
    const auto colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text.
    camera.ip = text.substr(0, colon);
    camera.port = defaultPort;
    if (colon != std::string::npos) {
        if (!portAllowed)
            TCliContext::Fail("a \"005相机\" camera is always reached on port " + std::to_string(defaultPort) +
                              "; give its address alone");
        camera.port = static_cast<uint16_t>(cli::ParseInt(text.substr(colon + 1), 1, 65535, "camera port"));
    }
    in_addr addr{};
    if (inet_pton(AF_INET, camera.ip.c_str(), &addr) != 1)
        TCliContext::Fail("'" + camera.ip + "' is not an IPv4 address");
    // In host order the first octet is in the top bits. A top nibble of 0xE covers first octets
    // 224 to 239 (239 is 0xEF), the multicast range; all ones is broadcast and zero is no address.
    const uint32_t host = ntohl(addr.s_addr);
    if ((host >> 28) == 0xE || host == 0xFFFFFFFFu || host == 0)
        TCliContext::Fail("'" + camera.ip + "' is not the address of one camera");
    return camera;
}

TFamily TakeFamily(TCliContext &ctx)
{
    // ParseChoice gives the position in the list, so 0 is "kq", which is also the default.
    return cli::ParseChoice(ctx.TakeOption("family").value_or("kq"), {"kq", "qor"}, "family") == 0 ? TFamily::Kq
                                                                                                   : TFamily::Qor;
}

namespace {
// The first line of a file (its line end removed).
std::string ReadSecretFile(const std::string &path, const std::string &what)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // An empty file fails here, while a file whose first line is blank gives an empty secret.
    if (!in || !std::getline(in, line))
        TCliContext::Fail("cannot read the " + what + " file '" + path + "'");
    // The file is read as binary, so a line ended with CR LF still has its CR here, which would
    // otherwise become part of the secret.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
} // namespace

std::string TakeSecret(TCliContext &ctx, const char *fileOption, const char *variable, const char *fallback,
                       const std::string &what)
{
    // A file that is named but cannot be read ends the command; it does not fall through to the
    // environment or the default.
    if (const auto file = ctx.TakeOption(fileOption))
        return ReadSecretFile(*file, what);
    // A variable that is set but empty counts as given, so the fallback is not used.
    if (const char *value = std::getenv(variable))
        return value;
    return fallback;
}

std::string TakePassword(TCliContext &ctx)
{
    if (ctx.TakeOption("password"))
        TCliContext::Fail(std::string("passwords are not taken on the command line: use --password-file FILE or "
                                      "the environment variable ") +
                          PasswordVariable);
    return TakeSecret(ctx, "password-file", PasswordVariable, DefaultPassword, "password");
}


void TSignalWait::Meanwhile(TCliContext &ctx, const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        // Set after work has returned; Wait looks at it every 50 ms, so a finished call may be
        // noticed that much later.
        done = true;
    });
    if (Wait([&] { return done.load(); }, std::nullopt) == TEnd::Interrupted) {
        // The worker may hold a connection for seconds yet; nothing was set up to undo.
        PrintError(ctx, "interrupted");
        // _Exit runs no destructors and flushes no streams, so the output is flushed by hand
        // first. Returning normally would first have to wait for the worker.
        ctx.Out().flush();
        std::_Exit(CliFailed);
    }
    worker.join();
}

int32_t KqLogin(TCliContext &ctx, TSignalWait &stopWait, const TCameraAddress &camera, const std::string &user,
                const std::string &password, int *rc)
{
    // Filled by the first step and handed to the second, so both calls must use the same buffer.
    char challenge[64] = {};
    int32_t started = -1;
    stopWait.Meanwhile(ctx, [&] {
        started = KqLPRClient_StartLogin(camera.ip.c_str(), camera.port, challenge, sizeof challenge);
    });
    *rc = CliFailed;
    // -1 means no connection; any other value but 0 means connected without the expected greeting.
    if (started == -1) {
        PrintError(ctx, "camera " + camera.Text() + " cannot be reached");
        return 0;
    }
    if (started != 0) {
        PrintError(ctx, "camera " + camera.Text() + " did not greet as a \"004相机\" camera within " +
                            std::to_string(ConnectSeconds) + " s");
        return 0;
    }
    // Written on the worker thread and read after Meanwhile has joined it, so no lock is needed.
    int32_t device = -1;
    stopWait.Meanwhile(ctx, [&] {
        device = KqLPRClient_LoginAuth(camera.ip.c_str(), camera.port, TGbk::Utf8ToGbkLossy(user).c_str(),
                                       TGbk::Utf8ToGbkLossy(password).c_str(), challenge);
    });
    // 0 is a refusal, a negative value no answer, a positive one the handle. The caller can
    // therefore take 0 as failure and look at *rc for the kind.
    if (device == 0) {
        PrintError(ctx, "camera " + camera.Text() + " refused the login of user '" + user +
                            "' (wrong user name or password)");
        *rc = CliRefused;
        return 0;
    }
    if (device < 0) {
        PrintError(ctx, "camera " + camera.Text() + " did not answer the login (the connection was closed or "
                                                    "reset, or no answer came within " +
                            std::to_string(ConnectSeconds) + " s)");
        return 0;
    }
    *rc = CliOk;
    return device;
}

int32_t QorOpen(TCliContext &ctx, TSignalWait &stopWait, const TCameraAddress &camera, ICE_IPCSDK_OnPlate onPlate,
                void *user)
{
    int32_t handle = 0;
    stopWait.Meanwhile(ctx, [&] { handle = ICE_IPCSDK_OpenPreview(camera.ip.c_str(), 1, 1, 0, onPlate, user); });
    if (handle == 0)
        PrintError(ctx, "camera " + camera.Text() + " cannot be reached (or did not greet as a \"005相机\" camera within " +
                            std::to_string(ConnectSeconds) + " s)");
    return handle;
}

bool KqConnected(int32_t device)
{
    uint8_t state = 0;
    // A query that fails counts as not connected.
    return KqLPRClient_IsConnected(device, &state) == 0 && state == 1;
}
} // namespace camcli
