// ledctl camera send485: a frame through the camera's RS-485 port to the board behind it, and
// the board's answers as one JSON line.
#include "cli/CameraCommon.h"

#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "sdk/iceipc/ice_ipcsdk.h"
#include "sdk/kqlpr/KqLPRSDK.h"
#include "transport/TBuffer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <mutex>
#include <vector>

namespace camcli {

namespace {


// The board's answer as it arrives through the camera, cut into frames.
struct TSerialAnswer
{
    // Guards buffer, frames and last: the library's callback fills them while the command's thread
    // looks for the acknowledgement and for silence.
    std::mutex lock;
    TBuffer buffer{QStringLiteral("rs485")};
    // Complete frames in order of arrival. Nothing is taken out, so the list can be searched again
    // on each check and printed at the end.
    std::vector<std::string> frames;
    // When the latest complete frame was cut, not when the latest byte came. It has no useful
    // value until frames has an entry, so test that first.
    TSteady::time_point last;

    // Called from the serial callbacks of both families, with whatever piece of the answer has
    // arrived.
    void Add(const unsigned char *data, int32_t count)
    {
        // A negative count would turn into a huge size in the cast below, so it is dropped here
        // together with empty data.
        if (!data || count <= 0)
            return;
        std::lock_guard guard(lock);
        buffer.Process(QString::fromStdString(TFrameCodec::BytesToHex(data, static_cast<std::size_t>(count))));
        // One piece of data can complete no frame, one or several, so everything ready is taken
        // out before returning.
        while (buffer.HasFrames()) {
            frames.push_back(buffer.TakeRawFrame().toStdString());
            last = TSteady::now();
        }
    }
};

// Serves two callers: the wait uses just the acknowledges result and drops the JSON, while the
// final output uses both. The pointer must not be null, as it is written without a test.
QJsonObject AnswerJson(const std::string &frame, const TFrameFields &sent, bool *acknowledges)
{
    // An answer acknowledges the sent frame when it is valid, is an acknowledgement and carries
    // the same command and sequence number. An acknowledgement with sequence 4 for a sent frame
    // with sequence 5 is listed but does not count.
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
    // A damaged answer is kept in the output with its reason rather than dropped, so the user can
    // see what the board sent.
    if (!f.Ok())
        answer[QStringLiteral("error")] = QString::fromStdString(f.why);
    if (const auto qr = TDisplayReplies::QrCodeText(f))
        answer[QStringLiteral("qrText")] = QString::fromStdString(*qr);
    return answer;
}

} // namespace

// Rebuilds the given frame, sends it through the chosen family's serial port and gathers answers
// in one TSerialAnswer. The two branches differ in how they open and clean up; the waiting and the
// output are shared.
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
                     "more, the whole at most --timeout + --wait MS. Login as for plates. Exit\n"
                     "status 1 when the camera cannot be reached, does not greet or answer within\n"
                     "3 s or refuses the frame, or the acknowledgement does not come; 3 when the\n"
                     "camera refuses the login.\n";
        return CliOk;
    }
    const TFamily family = TakeFamily(ctx);
    // The upper bound depends on the family: "kq" takes 0 or 1, while for "qor" the range is 0 to
    // 0, so --port 1 is refused before connecting.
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
    // A wrong checksum is accepted, because the frame is built again below with a new one. Any
    // other defect means that the fields cannot be relied on, and the command ends.
    if (!given.Ok() && given.check != TFrameCheck::BadChecksum)
        TCliContext::Fail("the frame is not a frame: " + given.why);
    const std::string frame = TFrameBuilder::FrameText(given.sequence, given.control, given.command, given.payload);
    // Parsed again from the text really sent; the search for the acknowledgement and the NeedsAck
    // tests go by this frame, not by the user's input.
    const TFrameFields sent = TFrameCodec::ParseFrame(frame);
    const std::vector<std::uint8_t> bytes = TFrameCodec::HexToBytes(frame).bytes;

    TSignalWait stopWait;
    TSerialAnswer answer;
    bool acknowledged = false;
    // Takes answer.lock itself, so it must not be called with the lock held. It goes through all
    // frames each time, since the acknowledgement may come after other answers.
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
    // First the acknowledgement (when the frame asks for one), then quiet for `wait` ms; the
    // whole at most timeout + wait ms, however often the board speaks.
    auto collect = [&](const std::function<bool()> &alive) {
        // Fixed before the first wait, so time spent waiting for the acknowledgement counts too:
        // with the defaults the limit is 3000 + 500 = 3500 ms from here.
        const auto whole = TSteady::now() + std::chrono::milliseconds(timeout) + std::chrono::milliseconds(wait);
        TSignalWait::TEnd end = TSignalWait::TEnd::Done;
        // A frame that asks for no acknowledgement skips this step, and end keeps its initial
        // Done, which lets the second wait run. A timeout or Ctrl-C here gives another value and
        // skips it.
        if (sent.NeedsAck())
            end = stopWait.Wait([&] { return acknowledgedSoFar() || !alive(); }, DeadlineAfter(timeout));
        if (end == TSignalWait::TEnd::Done) {
            const auto start = TSteady::now();
            // Each new frame restarts the quiet period. With wait at 500, a start at 200 ms and a
            // further frame at 600 ms, this ends at 1100 ms unless another comes, and in no case
            // runs past the overall deadline.
            end = stopWait.Wait(
                [&] {
                    std::lock_guard guard(answer.lock);
                    // The acknowledgement usually arrived just before start, so the later of the
                    // two times is used to give the board its full quiet period. Without frames,
                    // last means nothing and start is used alone.
                    const auto from = answer.frames.empty() ? start : std::max(start, answer.last);
                    return TSteady::now() - from >= std::chrono::milliseconds(wait) || !alive();
                },
                whole);
        }
        return end;
    };

    TSignalWait::TEnd end = TSignalWait::TEnd::Done;
    if (family == TFamily::Kq) {
        TKqLibrary library;
        int rc = CliOk;
        const int32_t device = KqLogin(ctx, stopWait, camera, user, password, &rc);
        // As for plates, rc tells why there is no device and becomes the exit status.
        if (device == 0)
            return rc;
        const auto onSerial = [](int32_t, const unsigned char *data, int32_t count, void *context) {
            static_cast<TSerialAnswer *>(context)->Add(data, count);
        };
        // The receiver is set up before the frame is sent, so a quick answer is not missed.
        // Results of 0 or below mean that the port was not opened.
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
        // The wait also ends when the connection drops, as no answer can come after that.
        end = collect([&] { return KqConnected(device); });
        // The serial channel is stopped before the device it belongs to is closed. The answer
        // object is declared outside this block and so outlives both.
        KqLPRClient_SerialStop(serial);
        KqLPRClient_Close(device);
    } else {
        TQorLibrary library;
        // A preview connection without picture and plates: the one that carries the serial port.
        const int32_t handle = QorOpen(ctx, stopWait, camera, nullptr, nullptr);
        if (handle == 0)
            return CliFailed;
        // Answers reach a client only while the port is in pass-through mode (3); the camera's
        // own mode is put back afterwards.
        ICE_UARTCfg uart{};
        // True just when the settings were read and the mode is not 3 already. After a failed read
        // uart does not hold the camera's settings, and writing it back would overwrite them, so
        // the mode is left alone.
        const bool switched = ICE_IPCSDK_GetUARTCfg(handle, &uart) == 1 && uart.workMode != 3;
        const int32_t ownMode = uart.workMode;
        if (switched) {
            // Only the mode changes; the other fields go back as they were read.
            uart.workMode = 3;
            ICE_IPCSDK_SetUARTCfg(handle, &uart);
        }
        const auto onSerial = [](void *context, const char *, const unsigned char *data, int32_t length) {
            static_cast<TSerialAnswer *>(context)->Add(data, length);
        };
        ICE_IPCSDK_SetSerialPortCallBack(handle, onSerial, &answer);
        // A refusal is remembered instead of returned at once, because the camera's mode must be
        // put back and the handle closed first.
        const bool taken = ICE_IPCSDK_TransSerialPort(handle, bytes.data(), static_cast<uint32_t>(bytes.size())) == 1;
        if (taken)
            end = collect([&] { return ICE_IPCSDK_GetStatus(handle) == 1; });
        // Takes the receiver away before the settings are written again, so what arrives from here
        // on is not added to the answers.
        ICE_IPCSDK_SetSerialPortCallBack(handle, nullptr, nullptr);
        // Also reached after a timeout, Ctrl-C or a refused frame, since the wait returns in those
        // cases instead of ending the program. A new early return above would leave the camera in
        // mode 3.
        if (switched) {
            uart.workMode = ownMode;
            ICE_IPCSDK_SetUARTCfg(handle, &uart);
        }
        ICE_IPCSDK_Close(handle);
        // Reported after the clean-up above; no JSON line is printed in this case.
        if (!taken) {
            PrintError(ctx, "camera " + camera.Text() + " did not take the frame");
            return CliFailed;
        }
    }

    QJsonArray answers;
    {
        // The verdict is drawn from the final list, so an acknowledgement that arrived just after
        // the wait ended but before the receiver was removed still counts.
        std::lock_guard guard(answer.lock);
        for (const std::string &f : answer.frames) {
            bool ack = false;
            answers.append(AnswerJson(f, sent, &ack));
            acknowledged = acknowledged || ack;
        }
    }
    // Printed before the status is decided, so the answers gathered so far are shown even after
    // Ctrl-C or without an acknowledgement.
    PrintJson(ctx.Out(), QJsonObject{{QStringLiteral("camera"), QString::fromStdString(camera.ip)},
                                     {QStringLiteral("family"), QString::fromLatin1(FamilyName(family))},
                                     {QStringLiteral("port"), port},
                                     {QStringLiteral("sent"), QString::fromStdString(frame)},
                                     {QStringLiteral("answers"), answers},
                                     {QStringLiteral("acknowledged"), acknowledged}});
    // Unlike the plates command, Ctrl-C is a failure here even when the acknowledgement had come,
    // because the collecting was cut short.
    if (end == TSignalWait::TEnd::Interrupted) {
        PrintError(ctx, "interrupted");
        return CliFailed;
    }
    // A missing acknowledgement matters only for a frame that asks for one. Other frames end with
    // CliOk while "acknowledged" is normally false in the output.
    if (sent.NeedsAck() && !acknowledged) {
        PrintError(ctx, "the board behind camera " + camera.Text() + " did not acknowledge the frame");
        return CliFailed;
    }
    return CliOk;
}

} // namespace camcli
