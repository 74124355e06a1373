// ledctl camera search, plates and send485: the plate cameras through their client libraries
// (libKqLPRSDK for "004相机" cameras, libice_ipcsdk for "005相机" cameras), the same libraries
// ledconf links. Every result is one JSON object on a line of its own.
#include "cli/TCliContext.h"
#include "discovery/TRawSearch.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "sdk/iceipc/ice_ipcsdk.h"
#include "sdk/kqlpr/KqLPRSDK.h"
#include "transport/TBuffer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>

namespace {

using TSteady = std::chrono::steady_clock;

// The built-in login of "004相机" cameras and the key of their enciphered plates: the defaults
// of ledconf's and camdemo's settings. Other values come from a file or the environment, never
// from the command line, and are never printed.
constexpr const char *DefaultUser = "admin";
constexpr const char *DefaultPassword = "vetra";
constexpr const char *DefaultPlateKey = "860294713";
constexpr const char *PasswordVariable = "LEDCTL_CAMERA_PASSWORD";
constexpr const char *PlateKeyVariable = "LEDCTL_PLATE_KEY";
constexpr uint16_t KqCommandPort = 80;
constexpr uint16_t QorCommandPort = 8117; // fixed by the library

enum class TFamily { Kq, Qor };

const char *FamilyName(TFamily family)
{
    return family == TFamily::Kq ? "kq" : "qor";
}

QString Gbk2Utf8(const char *text, std::size_t size)
{
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(text, ::strnlen(text, size))));
}

std::mutex g_outLock; // one JSON line at a time, whichever thread prints it

void PrintJson(std::ostream &out, const QJsonObject &object)
{
    std::lock_guard lock(g_outLock);
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

void PrintError(TCliContext &ctx, const std::string &message)
{
    std::lock_guard lock(g_outLock);
    ctx.Err() << cli::OneLine("ledctl: " + message) << std::endl;
}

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

private:
    sigset_t m_set;
};

std::optional<TSteady::time_point> DeadlineAfter(int ms)
{
    if (ms <= 0)
        return std::nullopt;
    return TSteady::now() + std::chrono::milliseconds(ms);
}

struct TCameraAddress
{
    std::string ip;
    uint16_t port = 0;
    std::string Text() const { return ip + ":" + std::to_string(port); }
};

// ADDR or ADDR:PORT, ADDR the IPv4 address of one camera.
TCameraAddress ParseCamera(const std::string &text, uint16_t defaultPort, bool portAllowed)
{
    TCameraAddress camera;
    const auto colon = text.find(':');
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
    const uint32_t host = ntohl(addr.s_addr);
    if ((host >> 28) == 0xE || host == 0xFFFFFFFFu || host == 0)
        TCliContext::Fail("'" + camera.ip + "' is not the address of one camera");
    return camera;
}

TFamily TakeFamily(TCliContext &ctx)
{
    return cli::ParseChoice(ctx.TakeOption("family").value_or("kq"), {"kq", "qor"}, "family") == 0 ? TFamily::Kq
                                                                                                   : TFamily::Qor;
}

// The first line of a file (its line end removed).
std::string ReadSecretFile(const std::string &path, const std::string &what)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        TCliContext::Fail("cannot read the " + what + " file '" + path + "'");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string TakeSecret(TCliContext &ctx, const char *fileOption, const char *variable, const char *fallback,
                       const std::string &what)
{
    if (const auto file = ctx.TakeOption(fileOption))
        return ReadSecretFile(*file, what);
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

// Logs in to a "004相机" camera in two steps, so that a camera that cannot be reached and a
// refused login are told apart. The device handle, or 0 after the error line with *rc set.
int32_t KqLogin(TCliContext &ctx, const TCameraAddress &camera, const std::string &user,
                const std::string &password, int *rc)
{
    char challenge[64] = {};
    if (KqLPRClient_StartLogin(camera.ip.c_str(), camera.port, challenge, sizeof challenge) != 0) {
        PrintError(ctx, "camera " + camera.Text() + " cannot be reached");
        *rc = CliFailed;
        return 0;
    }
    const int32_t device = KqLPRClient_LoginAuth(camera.ip.c_str(), camera.port, TGbk::Utf8ToGbkLossy(user).c_str(),
                                                 TGbk::Utf8ToGbkLossy(password).c_str(), challenge);
    if (device <= 0) {
        PrintError(ctx, "camera " + camera.Text() + " refused the login of user '" + user +
                            "' (wrong user name or password)");
        *rc = CliRefused;
        return 0;
    }
    return device;
}

bool KqConnected(int32_t device)
{
    uint8_t state = 0;
    return KqLPRClient_IsConnected(device, &state) == 0 && state == 1;
}

// ------------------------------------------------------------------------------- search

int RunCameraSearch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: " << ctx.Path() << " [--timeout MS] [--iface IFACE[,IFACE...]]\n"
                  << "Searches for plate cameras for MS milliseconds (3000 when omitted) and prints\n"
                     "one JSON object per camera as it answers: the \"004相机\" search of their\n"
                     "library (family \"kq\": address, port, videoPort, model, serial) and, on the\n"
                     "Ethernet adapters IFACE, the raw Ethernet search of \"005相机\" cameras (family\n"
                     "\"qor\": address, mac; needs root or CAP_NET_RAW). Exit status 1 when no camera\n"
                     "answered.\n";
        return CliOk;
    }
    const int timeout = cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    std::vector<std::string> interfaces;
    if (const auto list = ctx.TakeOption("iface")) {
        const std::vector<TRawSearch::TAdapter> adapters = TRawSearch::Adapters();
        std::size_t from = 0;
        while (from <= list->size()) {
            const auto comma = list->find(',', from);
            const std::string name = list->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const bool known = std::any_of(adapters.begin(), adapters.end(),
                                           [&](const TRawSearch::TAdapter &a) { return a.name == name; });
            if (!known)
                TCliContext::Fail("'" + name + "' is no Ethernet adapter that is up (loopback does not count)");
            interfaces.push_back(name);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    ctx.Done();

    TSignalWait stopWait;
    TKqLibrary kq;
    // Each camera once: the "004相机" search repeats every second.
    std::mutex lock;
    std::set<std::string> seen;
    std::function<void(const std::string &, const QJsonObject &)> report = [&](const std::string &key,
                                                                               const QJsonObject &camera) {
        {
            std::lock_guard guard(lock);
            if (!seen.insert(key).second)
                return;
        }
        PrintJson(ctx.Out(), camera);
    };
    const auto onKq = [](int32_t model, const char *ip, uint16_t port, uint16_t port2, uint32_t idLow,
                         uint32_t idHigh, void *user) {
        if (!ip || port == 0)
            return;
        const QString address = QString::fromLatin1(ip, static_cast<qsizetype>(::strnlen(ip, 16)));
        char serial[17];
        std::snprintf(serial, sizeof serial, "%08X%08X", idHigh, idLow);
        (*static_cast<decltype(report) *>(user))(
            "kq " + address.toStdString() + ":" + std::to_string(port),
            QJsonObject{{QStringLiteral("family"), QStringLiteral("kq")},
                        {QStringLiteral("type"), QStringLiteral("004相机")},
                        {QStringLiteral("typeEn"), QStringLiteral("004 camera")},
                        {QStringLiteral("address"), address},
                        {QStringLiteral("port"), port},
                        {QStringLiteral("videoPort"), port2},
                        {QStringLiteral("model"), model},
                        {QStringLiteral("serial"), QString::fromLatin1(serial)}});
    };
    if (KQLPRClient_StartFindDevice(onKq, &report) != 0)
        PrintError(ctx, "the \"004相机\" search could not start (no network card takes multicast)");

    TRawSearch raw;
    if (!interfaces.empty()) {
        QObject::connect(
            &raw, &TRawSearch::CameraFound, &raw,
            [&report](const QString &ip, const QString &mac) {
                report("qor " + ip.toStdString(), QJsonObject{{QStringLiteral("family"), QStringLiteral("qor")},
                                                             {QStringLiteral("type"), QStringLiteral("005相机")},
                                                             {QStringLiteral("typeEn"), QStringLiteral("005 camera")},
                                                             {QStringLiteral("address"), ip},
                                                             {QStringLiteral("mac"), mac}});
            },
            Qt::DirectConnection);
        bool denied = false;
        QObject::connect(
            &raw, &TRawSearch::CaptureDenied, &raw,
            [&ctx, &denied](const QString &error) {
                denied = true;
                PrintError(ctx, "no raw Ethernet search (needs root or CAP_NET_RAW): " + error.toStdString());
            },
            Qt::DirectConnection);
        if (raw.Start(interfaces) == 0 && !denied)
            PrintError(ctx, "the raw Ethernet search frame could not be sent");
    }
    const TSignalWait::TEnd end = stopWait.Wait([] { return false; }, DeadlineAfter(timeout));
    KQLPRClient_StopFindDevice();
    raw.Close();
    if (end == TSignalWait::TEnd::Interrupted)
        PrintError(ctx, "interrupted");
    std::lock_guard guard(lock);
    return seen.empty() ? CliFailed : CliOk;
}

// ------------------------------------------------------------------------------- plates

// What a plates run shares with the library threads that deliver the plates.
struct TPlateRun
{
    TCliContext *ctx = nullptr;
    QString camera;
    std::string plateKey;
    QString saveDir;
    int wanted = 0; // 0: no limit
    std::mutex lock;
    int printed = 0;
    bool saveFailed = false;

    bool Enough()
    {
        std::lock_guard guard(lock);
        return wanted > 0 && printed >= wanted;
    }
};

// A name made from a plate, which comes from the network: letters, digits, '-' and '_' only.
QString SafeName(const QString &text)
{
    QString safe;
    for (const QChar c : text) {
        if (safe.size() >= 32)
            break;
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe += c;
    }
    return safe.isEmpty() ? QStringLiteral("plate") : safe;
}

// Writes the bytes to DIR/stem.jpg (stem_1.jpg, ... when taken; never over a file); the path,
// or empty when it could not be written.
QString SavePicture(const QString &dir, const QString &stem, const unsigned char *data, qsizetype size)
{
    for (int n = 0; n < 10000; ++n) {
        const QString path = QDir(dir).filePath(stem + (n ? QLatin1Char('_') + QString::number(n) : QString()) +
                                                QStringLiteral(".jpg"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(reinterpret_cast<const char *>(data), size) == size && file.flush())
                return path;
            file.remove();
            return {};
        }
        if (!file.exists())
            return {};
    }
    return {};
}

// Adds "<key>": {width, height, bytes} (or null) and, when saving, "<key>File".
void AddPicture(TPlateRun &run, QJsonObject &plate, const QString &key, const QString &stem,
                const unsigned char *data, qsizetype size, int width, int height)
{
    if (!data || size <= 0) {
        plate[key] = QJsonValue::Null;
        return;
    }
    QJsonObject picture{{QStringLiteral("bytes"), size}};
    if (width > 0 && height > 0) {
        picture[QStringLiteral("width")] = width;
        picture[QStringLiteral("height")] = height;
    }
    plate[key] = picture;
    if (run.saveDir.isEmpty())
        return;
    const QString path = SavePicture(run.saveDir, stem + QLatin1Char('_') + key, data, size);
    if (path.isEmpty())
        run.saveFailed = true;
    plate[key + QStringLiteral("File")] = path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path);
}

// Counts and prints one plate unless enough were printed; `fill` adds the pictures (and saves
// them) under the run's lock, so that no picture of a plate beyond the count is written.
void DeliverPlate(TPlateRun &run, QJsonObject plate, const std::function<void(QJsonObject &)> &fill)
{
    std::lock_guard guard(run.lock);
    if (run.wanted > 0 && run.printed >= run.wanted)
        return;
    ++run.printed;
    fill(plate);
    PrintJson(run.ctx->Out(), plate);
}

const char *KqColourName(int32_t colour)
{
    static const char *const names[] = {"未知", "蓝色", "黄色", "白色", "黑色", "绿色"};
    return colour >= 0 && colour < 6 ? names[colour] : "未知";
}

const char *KqColourNameEn(int32_t colour)
{
    static const char *const names[] = {"unknown", "blue", "yellow", "white", "black", "green"};
    return colour >= 0 && colour < 6 ? names[colour] : "unknown";
}

// The English name of a colour name a "005相机" sends (one of the Kq names); empty for others.
QString ColourNameEn(const QString &name)
{
    for (int32_t colour = 0; colour < 6; ++colour) {
        if (name == QString::fromUtf8(KqColourName(colour)))
            return QString::fromUtf8(KqColourNameEn(colour));
    }
    return {};
}

void OnKqPlate(int32_t, void *user, const KqLPRPlateResult *result, int32_t, uint8_t kind,
               const KqLPRImage *full, const KqLPRImage *small)
{
    auto *run = static_cast<TPlateRun *>(user);
    if (kind == KQLPR_KIND_NONE || !run || !result)
        return;
    KqLPRPlateResult record;
    std::memcpy(&record, result, sizeof record);
    // A field none of whose first 15 bytes is 0 is enciphered (see KqLPRClient_AesCtrDecrypt).
    const bool enciphered = std::memchr(record.plate, 0, 15) == nullptr;
    QString plateText;
    bool readable = true;
    if (enciphered) {
        char plain[sizeof record.plate] = {};
        readable = KqLPRClient_AesCtrDecrypt(reinterpret_cast<const unsigned char *>(record.plate),
                                             sizeof record.plate, run->plateKey.c_str(),
                                             reinterpret_cast<unsigned char *>(plain), sizeof plain) == 0;
        if (readable)
            plateText = Gbk2Utf8(plain, sizeof plain);
    } else {
        plateText = Gbk2Utf8(record.plate, sizeof record.plate);
    }
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", record.year, record.month, record.day,
                  record.hour, record.minute, record.second);
    QJsonObject plate{{QStringLiteral("camera"), run->camera},
                      {QStringLiteral("family"), QStringLiteral("kq")},
                      {QStringLiteral("plate"), readable ? QJsonValue(plateText) : QJsonValue(QJsonValue::Null)},
                      {QStringLiteral("colour"), record.colour},
                      {QStringLiteral("colourName"), QString::fromUtf8(KqColourName(record.colour))},
                      {QStringLiteral("colourNameEn"), QString::fromUtf8(KqColourNameEn(record.colour))},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("time"), QString::fromLatin1(time)},
                      {QStringLiteral("recordId"), record.recordId},
                      {QStringLiteral("confidence"), record.confidence},
                      {QStringLiteral("enciphered"), enciphered}};
    if (!readable)
        plate[QStringLiteral("error")] = QStringLiteral("the plate could not be deciphered with the plate key");
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", record.year, record.month, record.day,
                  record.hour, record.minute, record.second);
    const QString stem = QString::fromLatin1(stamp) + QLatin1Char('_') + SafeName(plateText);
    DeliverPlate(*run, plate, [&](QJsonObject &p) {
        for (const auto &[key, image] : {std::pair{QStringLiteral("full"), full}, std::pair{QStringLiteral("small"), small}}) {
            if (image)
                AddPicture(*run, p, key, stem, image->data, image->size, image->width, image->height);
            else
                p[key] = QJsonValue::Null;
        }
    });
}

void OnQorPlate(void *user, const char *, const char *plateText, const char *colour, const unsigned char *full,
                int32_t fullLength, const unsigned char *small, int32_t smallLength, int32_t speed,
                int32_t vehicleType, uint16_t triggerFlag, int32_t)
{
    auto *run = static_cast<TPlateRun *>(user);
    if (!run)
        return;
    const QString text = plateText ? Gbk2Utf8(plateText, 16) : QString();
    const QString colourName = colour ? Gbk2Utf8(colour, 16) : QString();
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject plate{{QStringLiteral("camera"), run->camera},
                      {QStringLiteral("family"), QStringLiteral("qor")},
                      {QStringLiteral("plate"), text},
                      {QStringLiteral("colourName"), colourName},
                      {QStringLiteral("colourNameEn"), ColourNameEn(colourName)},
                      {QStringLiteral("time"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                      {QStringLiteral("speed"), speed},
                      {QStringLiteral("vehicleType"), vehicleType},
                      {QStringLiteral("flag"), triggerFlag}};
    const QString stem = now.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QLatin1Char('_') + SafeName(text);
    DeliverPlate(*run, plate, [&](QJsonObject &p) {
        AddPicture(*run, p, QStringLiteral("full"), stem, full, fullLength, 0, 0);
        AddPicture(*run, p, QStringLiteral("small"), stem, small, smallLength, 0, 0);
    });
}

int RunCameraPlates(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: " << ctx.Path()
            << " [--family kq|qor] ADDR[:PORT] [--user U] [--password-file F] [--plate-key-file F]\n"
               "       [--count N] [--timeout MS] [--save DIR]\n"
            << "Logs in to the camera and prints each plate result as one JSON object: plate,\n"
               "colour, time, picture sizes (\"full\" and \"small\": bytes, width, height). kq\n"
               "(\"004相机\", the default): port 80 unless given, user \"admin\" unless --user;\n"
               "the password is read from the first line of --password-file F, else from\n"
               "$LEDCTL_CAMERA_PASSWORD, else the built-in one; enciphered plates are\n"
               "deciphered with the key of --plate-key-file F, else $LEDCTL_PLATE_KEY, else the\n"
               "built-in one. Passwords are not taken on the command line. qor (\"005相机\"):\n"
               "no login. Ends after N plates, after MS milliseconds, or on Ctrl-C. --save DIR\n"
               "writes the pictures as JPEG files (names from time and plate, never over a\n"
               "file) and adds their paths (\"fullFile\", \"smallFile\").\n"
               "Exit status 1 when the camera cannot be reached, the connection is lost or\n"
               "fewer than N plates came in time; 3 when the camera refuses the login.\n";
        return CliOk;
    }
    const TFamily family = TakeFamily(ctx);
    const std::string user = ctx.TakeOption("user").value_or(DefaultUser);
    const std::string password = TakePassword(ctx);
    const std::string plateKey =
        TakeSecret(ctx, "plate-key-file", PlateKeyVariable, DefaultPlateKey, "plate key");
    const int count = cli::ParseInt(ctx.TakeOption("count").value_or("0"), 0, 1000000, "count");
    const int timeout = cli::ParseInt(ctx.TakeOption("timeout").value_or("0"), 0, 86400000, "timeout");
    const auto save = ctx.TakeOption("save");
    const TCameraAddress camera = ParseCamera(ctx.Next("camera address ADDR"),
                                              family == TFamily::Kq ? KqCommandPort : QorCommandPort,
                                              family == TFamily::Kq);
    ctx.Done();
    TPlateRun run;
    run.ctx = &ctx;
    run.camera = QString::fromStdString(camera.ip);
    run.plateKey = plateKey;
    run.wanted = count;
    if (save) {
        run.saveDir = QString::fromStdString(*save);
        if (!QDir().mkpath(run.saveDir))
            TCliContext::Fail("cannot make the folder '" + *save + "'");
    }

    TSignalWait stopWait;
    bool lost = false;
    TSignalWait::TEnd end;
    if (family == TFamily::Kq) {
        TKqLibrary library;
        int rc = CliOk;
        const int32_t device = KqLogin(ctx, camera, user, password, &rc);
        if (device == 0)
            return rc;
        if (KqLPRClient_SetPlateInfoCallBack(device, &OnKqPlate, &run, 1) != 0) {
            PrintError(ctx, "camera " + camera.Text() + " refused to send plates");
            KqLPRClient_Close(device);
            return CliFailed;
        }
        if (::isatty(STDERR_FILENO))
            PrintError(ctx, "logged in to camera " + camera.Text() + "; waiting for plates (Ctrl-C ends)");
        end = stopWait.Wait([&] { return run.Enough() || (lost = !KqConnected(device)); }, DeadlineAfter(timeout));
        KqLPRClient_Close(device); // no plate callback runs after it
    } else {
        TQorLibrary library;
        const int32_t handle = ICE_IPCSDK_OpenPreview(camera.ip.c_str(), 1, 1, 0, &OnQorPlate, &run);
        if (handle == 0) {
            PrintError(ctx, "camera " + camera.Text() + " cannot be reached");
            return CliFailed;
        }
        if (::isatty(STDERR_FILENO))
            PrintError(ctx, "connected to camera " + camera.Text() + "; waiting for plates (Ctrl-C ends)");
        end = stopWait.Wait([&] { return run.Enough() || (lost = ICE_IPCSDK_GetStatus(handle) != 1); },
                           DeadlineAfter(timeout));
        ICE_IPCSDK_Close(handle);
    }
    if (end == TSignalWait::TEnd::Interrupted)
        PrintError(ctx, "interrupted");
    std::lock_guard guard(run.lock);
    if (run.saveFailed)
        PrintError(ctx, "some pictures could not be written to '" + *save + "'");
    if (lost && !(count > 0 && run.printed >= count)) {
        PrintError(ctx, "the connection to camera " + camera.Text() + " was lost");
        return CliFailed;
    }
    if (count > 0 && run.printed < count) {
        PrintError(ctx, std::to_string(run.printed) + " of " + std::to_string(count) + " plates came");
        return CliFailed;
    }
    return run.saveFailed ? CliFailed : CliOk;
}

// ------------------------------------------------------------------------------- send485

// The board's answer as it arrives through the camera, cut into frames.
struct TSerialAnswer
{
    std::mutex lock;
    TBuffer buffer{QStringLiteral("rs485")};
    std::vector<std::string> frames;
    TSteady::time_point last;

    void Add(const unsigned char *data, int32_t count)
    {
        if (!data || count <= 0)
            return;
        std::lock_guard guard(lock);
        buffer.Process(QString::fromStdString(TFrameCodec::BytesToHex(data, static_cast<std::size_t>(count))));
        while (buffer.HasFrames()) {
            frames.push_back(buffer.TakeRawFrame().toStdString());
            last = TSteady::now();
        }
    }
};

QJsonObject AnswerJson(const std::string &frame, const TFrameFields &sent, bool *acknowledges)
{
    const TFrameFields f = TFrameCodec::ParseFrame(frame);
    *acknowledges = f.Ok() && f.IsAck() && f.command == sent.command && f.sequence == sent.sequence;
    QJsonObject answer{{QStringLiteral("frame"), QString::fromStdString(frame)},
                       {QStringLiteral("body"), QString::fromStdString(f.Body())},
                       {QStringLiteral("sequence"), f.sequence},
                       {QStringLiteral("control"), QString::fromStdString(f.control)},
                       {QStringLiteral("command"), QString::fromStdString(f.command)},
                       {QStringLiteral("payload"), QString::fromStdString(f.payload)},
                       {QStringLiteral("ok"), f.Ok()},
                       {QStringLiteral("acknowledgement"), *acknowledges}};
    if (!f.Ok())
        answer[QStringLiteral("error")] = QString::fromStdString(f.why);
    if (const auto qr = TDisplayReplies::QrCodeText(f))
        answer[QStringLiteral("qrText")] = QString::fromStdString(*qr);
    return answer;
}

int RunCameraSend485(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: " << ctx.Path()
                  << " [--family kq|qor] ADDR[:PORT] HEXFRAME [--port 0|1] [--user U] [--password-file F]\n"
                     "       [--timeout MS] [--wait MS]\n"
                  << "Sends the frame HEXFRAME (its sequence number kept, its checksum made anew)\n"
                     "through the camera's RS-485 port --port (0 when omitted; a \"005相机\" has port 0\n"
                     "only) to the board behind it and prints one JSON object: the frame sent and\n"
                     "the frames the board answered (\"answers\": frame, body, sequence, control,\n"
                     "command, payload, ok, acknowledgement, qrText for a QR code), and\n"
                     "\"acknowledged\". It waits up to --timeout MS (3000) for the acknowledgement\n"
                     "of a frame that asks for one, then --wait MS (500) after the last answer for\n"
                     "more. Login as for plates. Exit status 1 when the camera cannot be reached or\n"
                     "refuses the frame, or the acknowledgement does not come; 3 when the camera\n"
                     "refuses the login.\n";
        return CliOk;
    }
    const TFamily family = TakeFamily(ctx);
    const int port = cli::ParseInt(ctx.TakeOption("port").value_or("0"), 0, family == TFamily::Kq ? 1 : 0,
                                   "RS-485 port");
    const std::string user = ctx.TakeOption("user").value_or(DefaultUser);
    const std::string password = TakePassword(ctx);
    const int timeout = cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    const int wait = cli::ParseInt(ctx.TakeOption("wait").value_or("500"), 0, 600000, "wait");
    const TCameraAddress camera = ParseCamera(ctx.Next("camera address ADDR"),
                                              family == TFamily::Kq ? KqCommandPort : QorCommandPort,
                                              family == TFamily::Kq);
    const std::string hex = cli::ParseHexBytes(ctx.Next("frame HEXFRAME"), "the frame");
    ctx.Done();
    const TFrameFields given = TFrameCodec::ParseFrame(hex);
    if (!given.Ok() && given.check != TFrameCheck::BadChecksum)
        TCliContext::Fail("the frame is not a frame: " + given.why);
    const std::string frame = TFrameBuilder::FrameText(given.sequence, given.control, given.command, given.payload);
    const TFrameFields sent = TFrameCodec::ParseFrame(frame);
    const std::vector<std::uint8_t> bytes = TFrameCodec::HexToBytes(frame).bytes;

    TSignalWait stopWait;
    TSerialAnswer answer;
    bool acknowledged = false;
    auto acknowledgedSoFar = [&] {
        std::lock_guard guard(answer.lock);
        for (const std::string &f : answer.frames) {
            bool ack = false;
            AnswerJson(f, sent, &ack);
            if (ack)
                return true;
        }
        return false;
    };
    // First the acknowledgement (when the frame asks for one), then quiet for `wait` ms.
    auto collect = [&](const std::function<bool()> &alive) {
        TSignalWait::TEnd end = TSignalWait::TEnd::Done;
        if (sent.NeedsAck())
            end = stopWait.Wait([&] { return acknowledgedSoFar() || !alive(); }, DeadlineAfter(timeout));
        if (end == TSignalWait::TEnd::Done) {
            const auto start = TSteady::now();
            end = stopWait.Wait(
                [&] {
                    std::lock_guard guard(answer.lock);
                    const auto from = answer.frames.empty() ? start : std::max(start, answer.last);
                    return TSteady::now() - from >= std::chrono::milliseconds(wait) || !alive();
                },
                std::nullopt);
        }
        return end;
    };

    TSignalWait::TEnd end = TSignalWait::TEnd::Done;
    if (family == TFamily::Kq) {
        TKqLibrary library;
        int rc = CliOk;
        const int32_t device = KqLogin(ctx, camera, user, password, &rc);
        if (device == 0)
            return rc;
        const auto onSerial = [](int32_t, const unsigned char *data, int32_t count, void *context) {
            static_cast<TSerialAnswer *>(context)->Add(data, count);
        };
        const int32_t serial = KqLPRClient_SerialStart(device, port, onSerial, &answer);
        if (serial <= 0) {
            PrintError(ctx, "camera " + camera.Text() + " did not open its RS-485 port " + std::to_string(port));
            KqLPRClient_Close(device);
            return CliFailed;
        }
        if (KqLPRClient_SerialSend(serial, bytes.data(), static_cast<int32_t>(bytes.size())) != 0) {
            PrintError(ctx, "camera " + camera.Text() + " did not take the frame");
            KqLPRClient_Close(device);
            return CliFailed;
        }
        end = collect([&] { return KqConnected(device); });
        KqLPRClient_SerialStop(serial);
        KqLPRClient_Close(device);
    } else {
        TQorLibrary library;
        // A preview connection without picture and plates: the one that carries the serial port.
        const int32_t handle = ICE_IPCSDK_OpenPreview(camera.ip.c_str(), 1, 1, 0, nullptr, nullptr);
        if (handle == 0) {
            PrintError(ctx, "camera " + camera.Text() + " cannot be reached");
            return CliFailed;
        }
        // Answers reach a client only while the port is in pass-through mode (3); the camera's
        // own mode is put back afterwards.
        ICE_UARTCfg uart{};
        const bool switched = ICE_IPCSDK_GetUARTCfg(handle, &uart) == 1 && uart.workMode != 3;
        const int32_t ownMode = uart.workMode;
        if (switched) {
            uart.workMode = 3;
            ICE_IPCSDK_SetUARTCfg(handle, &uart);
        }
        const auto onSerial = [](void *context, const char *, const unsigned char *data, int32_t length) {
            static_cast<TSerialAnswer *>(context)->Add(data, length);
        };
        ICE_IPCSDK_SetSerialPortCallBack(handle, onSerial, &answer);
        const bool taken = ICE_IPCSDK_TransSerialPort(handle, bytes.data(), static_cast<uint32_t>(bytes.size())) == 1;
        if (taken)
            end = collect([&] { return ICE_IPCSDK_GetStatus(handle) == 1; });
        ICE_IPCSDK_SetSerialPortCallBack(handle, nullptr, nullptr);
        if (switched) {
            uart.workMode = ownMode;
            ICE_IPCSDK_SetUARTCfg(handle, &uart);
        }
        ICE_IPCSDK_Close(handle);
        if (!taken) {
            PrintError(ctx, "camera " + camera.Text() + " did not take the frame");
            return CliFailed;
        }
    }

    QJsonArray answers;
    {
        std::lock_guard guard(answer.lock);
        for (const std::string &f : answer.frames) {
            bool ack = false;
            answers.append(AnswerJson(f, sent, &ack));
            acknowledged = acknowledged || ack;
        }
    }
    PrintJson(ctx.Out(), QJsonObject{{QStringLiteral("camera"), QString::fromStdString(camera.ip)},
                                     {QStringLiteral("family"), QString::fromLatin1(FamilyName(family))},
                                     {QStringLiteral("port"), port},
                                     {QStringLiteral("sent"), QString::fromStdString(frame)},
                                     {QStringLiteral("answers"), answers},
                                     {QStringLiteral("acknowledged"), acknowledged}});
    if (end == TSignalWait::TEnd::Interrupted) {
        PrintError(ctx, "interrupted");
        return CliFailed;
    }
    if (sent.NeedsAck() && !acknowledged) {
        PrintError(ctx, "the board behind camera " + camera.Text() + " did not acknowledge the frame");
        return CliFailed;
    }
    return CliOk;
}

} // namespace

int RunCamera(TCliContext &ctx)
{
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
