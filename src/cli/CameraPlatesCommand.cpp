// ledctl camera plates: logs in and prints each plate result as one JSON line, with its
// pictures saved on demand.
#include "cli/CameraCommon.h"

#include "sdk/iceipc/ice_ipcsdk.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace camcli {

namespace {


// What a plates run shares with the library threads that deliver the plates.
struct TPlateRun
{
    // Output goes through this context from the library's thread, so it has to stay valid until
    // the connection is closed.
    TCliContext *ctx = nullptr;
    QString camera;
    std::string plateKey;
    QString saveDir;
    int wanted = 0; // 0: no limit
    // Guards printed and saveFailed, which library threads change while the command's own thread
    // reads them. DeliverPlate holds it over a whole plate, pictures and output included.
    std::mutex lock;
    int printed = 0;
    // Set by AddPicture when a picture could not be written. The plate is still printed and
    // counted, but the command then ends with CliFailed.
    bool saveFailed = false;

    // Takes the lock itself, so calling it with the lock already held would deadlock; DeliverPlate
    // makes the same test inline instead. With wanted at 0 it stays false however many plates were
    // printed. Because a plate is counted and printed under one hold of the lock, a true result
    // means the last wanted plate is already out.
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
        // Caps the name at 32 characters, so a long text cannot produce a file name the file
        // system refuses.
        if (safe.size() >= 32)
            break;
        // The letter test is Unicode-wide, so Chinese characters stay, while '/', '\' and '.' fall
        // out and the name cannot lead out of the folder: "京A/12.34" becomes "京A1234".
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe += c;
    }
    // An unreadable or empty plate leaves nothing here, and the fixed word keeps the file name
    // well formed.
    return safe.isEmpty() ? QStringLiteral("plate") : safe;
}

// Writes the bytes to DIR/stem.jpg (stem_1.jpg, ... when taken; never over a file); the path,
// or empty when it could not be written.
QString SavePicture(const QString &dir, const QString &stem, const unsigned char *data, qsizetype size)
{
    // Tries stem.jpg for n = 0, then stem_1.jpg up to stem_9999.jpg, and gives up with an empty
    // path when all 10000 names are taken.
    for (int n = 0; n < 10000; ++n) {
        const QString path = QDir(dir).filePath(stem + (n ? QLatin1Char('_') + QString::number(n) : QString()) +
                                                QStringLiteral(".jpg"));
        QFile file(path);
        // NewOnly makes the open fail when the file exists. Test and creation are one step, so
        // another process cannot slip a file in between and have it overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // QFile buffers writes, so the flush is needed to notice an error such as a full disk
            // before the path is reported as written.
            if (file.write(reinterpret_cast<const char *>(data), size) == size && file.flush())
                return path;
            // A partly written picture is removed, so a file left under such a name holds all its
            // bytes.
            file.remove();
            return {};
        }
        // The open failed although the name is free, so the cause is something like a missing
        // folder or missing rights. Other numbers would fail the same way, and the loop stops at
        // once.
        if (!file.exists())
            return {};
    }
    return {};
}

// Adds "<key>": {width, height, bytes} (or null) and, when saving, "<key>File".
void AddPicture(TPlateRun &run, QJsonObject &plate, const QString &key, const QString &stem,
                const unsigned char *data, qsizetype size, int width, int height)
{
    // A null pointer, a zero size or a negative one counts as no picture: the key is null, and no
    // "File" key is added even when saving.
    if (!data || size <= 0) {
        plate[key] = QJsonValue::Null;
        return;
    }
    QJsonObject picture{{QStringLiteral("bytes"), size}};
    // Width and height go in together or not at all. OnQorPlate passes 0 for both, so its pictures
    // show their byte count alone.
    if (width > 0 && height > 0) {
        picture[QStringLiteral("width")] = width;
        picture[QStringLiteral("height")] = height;
    }
    plate[key] = picture;
    if (run.saveDir.isEmpty())
        return;
    // The key becomes part of the name, which keeps the two pictures of one plate apart: stem
    // "20240102-030405_A123" with key "full" gives "20240102-030405_A123_full.jpg".
    const QString path = SavePicture(run.saveDir, stem + QLatin1Char('_') + key, data, size);
    // No lock is taken here because DeliverPlate already holds it when it calls fill. Locking
    // again would deadlock, and a call from outside fill would be a data race.
    if (path.isEmpty())
        run.saveFailed = true;
    // A null path means that saving failed, whereas a missing key means that saving was not asked
    // for or there was no picture.
    plate[key + QStringLiteral("File")] = path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path);
}

// Counts and prints one plate unless enough were printed; `fill` adds the pictures (and saves
// them) under the run's lock, so that no picture of a plate beyond the count is written.
void DeliverPlate(TPlateRun &run, QJsonObject plate, const std::function<void(QJsonObject &)> &fill)
{
    // Held until the line is printed, so plates from several threads cannot mix their output or
    // pass the limit together. Enough() has to wait meanwhile, which keeps the command from
    // closing the camera in the middle of the last plate.
    std::lock_guard guard(run.lock);
    // The library can hand over more plates before the waiting command notices that the count is
    // reached; these are dropped without files or output.
    if (run.wanted > 0 && run.printed >= run.wanted)
        return;
    // Counted before the pictures are handled, so a failed save does not make the run wait for one
    // more plate.
    ++run.printed;
    fill(plate);
    PrintJson(run.ctx->Out(), plate);
}

const char *KqColourName(int32_t colour)
{
    // The position in this table is the colour number, and KqColourNameEn must keep the same order
    // because ColourNameEn pairs the two by index. The texts are UTF-8 and are read with fromUtf8.
    static const char *const names[] = {"未知", "蓝色", "黄色", "白色", "黑色", "绿色"};
    // The number comes from the camera, so both ends are checked before it is used as an index: 1
    // gives "蓝色", while -1 and 6 both give "未知".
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
    // Searches the Chinese names for an exact match and uses its index for the English one: "蓝色"
    // is found at 1 and gives "blue". The bound 6 must follow the length of both tables.
    for (int32_t colour = 0; colour < 6; ++colour) {
        if (name == QString::fromUtf8(KqColourName(colour)))
            return QString::fromUtf8(KqColourNameEn(colour));
    }
    return {};
}

// Runs on a library thread with the TPlateRun as user. It turns the record into JSON without the
// lock, then leaves counting, saving and printing to DeliverPlate.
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
        // Kept apart from record.plate, so a failed decipherment cannot pass half-changed bytes on
        // as a plate. plateText then stays empty and the pictures are named "plate".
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
    // An undeciphered plate is null rather than an empty string, so a reader can tell it from a
    // plate with no text. The colour is given as its number too, which keeps values the name
    // tables do not know.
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
    // The same moment without colons or spaces, for use in file names: 2024-01-02 03:04:05 becomes
    // "20240102-030405".
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", record.year, record.month, record.day,
                  record.hour, record.minute, record.second);
    const QString stem = QString::fromLatin1(stamp) + QLatin1Char('_') + SafeName(plateText);
    // Capturing by reference is sound because DeliverPlate calls the function before it returns
    // and does not keep it. The pictures are added to p, DeliverPlate's own copy, not to the local
    // plate.
    DeliverPlate(*run, plate, [&](QJsonObject &p) {
        for (const auto &[key, image] : {std::pair{QStringLiteral("full"), full}, std::pair{QStringLiteral("small"), small}}) {
            if (image)
                AddPicture(*run, p, key, stem, image->data, image->size, image->width, image->height);
            else
                p[key] = QJsonValue::Null;
        }
    });
}

// Runs on a library thread like OnKqPlate and feeds the same DeliverPlate, so both families share
// one count and one output form.
void OnQorPlate(void *user, const char *, const char *plateText, const char *colour, const unsigned char *full,
                int32_t fullLength, const unsigned char *small, int32_t smallLength, int32_t speed,
                int32_t vehicleType, uint16_t triggerFlag, int32_t)
{
    auto *run = static_cast<TPlateRun *>(user);
    if (!run)
        return;
    const QString text = plateText ? Gbk2Utf8(plateText, 16) : QString();
    // This computer's clock on arrival, not a time from the camera. It is read once, so the
    // printed time and the file names agree.
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject plate{{QStringLiteral("camera"), run->camera},
                      {QStringLiteral("family"), QStringLiteral("qor")},
                      {QStringLiteral("plate"), text},
                      {QStringLiteral("colourName"), colour ? Gbk2Utf8(colour, 16) : QString()},
                      {QStringLiteral("colourNameEn"), ColourNameEn(colour ? Gbk2Utf8(colour, 16) : QString())},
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

} // namespace

// Takes every option before touching the network, then logs in, lets the callbacks print plates
// and waits for the count, the timeout, Ctrl-C or a lost connection. The exit status is worked out
// after the connection is closed.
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
               "Exit status 1 when the camera cannot be reached, does not greet or answer the\n"
               "login within 3 s, the connection is lost or fewer than N plates came in time;\n"
               "3 when the camera refuses the login. Plates the program takes slower than the\n"
               "camera sends them lose their pictures, oldest first (a line on stderr says so).\n";
        return CliOk;
    }
    const TFamily family = TakeFamily(ctx);
    const std::string user = ctx.TakeOption("user").value_or(DefaultUser);
    const std::string password = TakePassword(ctx);
    const std::string plateKey =
        TakeSecret(ctx, "plate-key-file", PlateKeyVariable, DefaultPlateKey, "plate key");
    // When omitted the value is 0, which TPlateRun treats as no limit.
    const int count = cli::ParseInt(ctx.TakeOption("count").value_or("0"), 0, 1000000, "count");
    const int timeout = cli::ParseInt(ctx.TakeOption("timeout").value_or("0"), 0, 86400000, "timeout");
    const auto save = ctx.TakeOption("save");
    // The family must be known by now, because it decides which port applies when the address
    // names none.
    const TCameraAddress camera = ParseCamera(ctx.Next("camera address ADDR"),
                                              family == TFamily::Kq ? KqCommandPort : QorCommandPort,
                                              family == TFamily::Kq);
    ctx.Done();
    // Declared outside the family blocks so that it outlives the library objects in them; the
    // callbacks keep a pointer to it.
    TPlateRun run;
    run.ctx = &ctx;
    run.camera = QString::fromStdString(camera.ip);
    run.plateKey = plateKey;
    run.wanted = count;
    if (save) {
        run.saveDir = QString::fromStdString(*save);
        // Done before the login, so a folder that cannot be made ends the command before the
        // camera is contacted.
        if (!QDir().mkpath(run.saveDir))
            TCliContext::Fail("cannot make the folder '" + *save + "'");
    }

    TSignalWait stopWait;
    bool lost = false;
    TSignalWait::TEnd end;
    if (family == TFamily::Kq) {
        TKqLibrary library;
        int rc = CliOk;
        // A device of 0 means no login, and rc then holds the exit status to return, which lets a
        // refused login differ from an unreachable camera.
        const int32_t device = KqLogin(ctx, stopWait, camera, user, password, &rc);
        if (device == 0)
            return rc;
        // From here on OnKqPlate can run at any moment, so run must be completely filled in before
        // this call.
        if (KqLPRClient_SetPlateInfoCallBack(device, &OnKqPlate, &run, 1) != 0) {
            PrintError(ctx, "camera " + camera.Text() + " refused to send plates");
            KqLPRClient_Close(device);
            return CliFailed;
        }
        // A progress note rather than an error, shown just when stderr is a terminal, so that logs
        // and pipes do not receive it.
        if (::isatty(STDERR_FILENO))
            PrintError(ctx, "logged in to camera " + camera.Text() + "; waiting for plates (Ctrl-C ends)");
        // The order matters: once enough plates are printed the connection is not tested, so a
        // camera that drops right after the last wanted plate does not set lost.
        end = stopWait.Wait([&] { return run.Enough() || (lost = !KqConnected(device)); }, DeadlineAfter(timeout));
        KqLPRClient_Close(device); // no plate callback runs after it
    } else {
        TQorLibrary library;
        // The callback goes in with the opening itself, so plates may be printed before the
        // "connected" note below.
        const int32_t handle = QorOpen(ctx, stopWait, camera, &OnQorPlate, &run);
        if (handle == 0)
            return CliFailed;
        if (::isatty(STDERR_FILENO))
            PrintError(ctx, "connected to camera " + camera.Text() + "; waiting for plates (Ctrl-C ends)");
        // Any status other than 1 is taken as a lost connection, and as above it is not tested
        // once the count is reached.
        end = stopWait.Wait([&] { return run.Enough() || (lost = ICE_IPCSDK_GetStatus(handle) != 1); },
                           DeadlineAfter(timeout));
        ICE_IPCSDK_Close(handle);
    }
    // Ctrl-C is no failure in itself: without --count the run still ends with CliOk, and with
    // --count the shortage test below decides.
    if (end == TSignalWait::TEnd::Interrupted)
        PrintError(ctx, "interrupted");
    std::lock_guard guard(run.lock);
    // Reading *save is valid here because saveFailed can be set only when saveDir was filled from
    // it.
    if (run.saveFailed)
        PrintError(ctx, "some pictures could not be written to '" + *save + "'");
    // The last plate can arrive between the test for enough and the test of the connection,
    // leaving lost set with the count complete. That run succeeded, so the loss is ignored.
    // Without a count a loss is a failure.
    if (lost && !(count > 0 && run.printed >= count)) {
        PrintError(ctx, "the connection to camera " + camera.Text() + " was lost");
        return CliFailed;
    }
    // Reached after a timeout or Ctrl-C: with --count 5 and three plates printed it says "3 of 5
    // plates came" and fails.
    if (count > 0 && run.printed < count) {
        PrintError(ctx, std::to_string(run.printed) + " of " + std::to_string(count) + " plates came");
        return CliFailed;
    }
    return run.saveFailed ? CliFailed : CliOk;
}

} // namespace camcli
