/*
 * Turns the byte stream of a command connection into handled frames and stored pictures.
 * FeedCommand routes the bytes: while a picture is open they go to ConsumePicture, otherwise they
 * gather in the connection's buffer and ConsumeCommand cuts frames from it. The buffer holds
 * unfinished frames outside a picture but the picture's tail inside one, so it has to be empty
 * when a picture's bytes begin. HandleFrame changes the display state and answers some commands
 * through SendFrame, while EndPicture closes the file and records the result. What happened goes
 * out both as text lines and as events.
 */
#include "sim/TSimAdBoard.h"

#include "protocol/TAdvMessages.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// The command port of an advertising board: frames cut from the stream, their replies, and the
// picture messages that arrive between them.

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

const char *ColourName(uint8_t index)
{
    static const char *names[] = {"红", "橙", "黄", "绿", "青", "蓝", "紫"};
    return index < 7 ? names[index] : "?";
}

// The level is the byte's position in the table, whose steps are uneven, so it cannot be had by
// division: 0x10 gives 5, while 0x05 is not listed and gives -1.
int LevelOfVolume(uint8_t byte)
{
    static const uint8_t table[] = {0x00, 0x03, 0x06, 0x09, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20};
    for (int i = 0; i < 10; ++i) {
        if (table[i] == byte)
            return i;
    }
    return -1;
}

} // namespace

// True means that a frame, noise or the end of a picture was handled. Bytes that just wait in the
// buffer or go into a picture leave it false.
bool TSimAdBoard::FeedCommand(TConnection &c, const uint8_t *data, size_t count,
                              std::vector<std::string> *lines)
{
    bool changed = false;
    while (count > 0 && !c.closed) {
        if (c.picture) {
            size_t used = 0;
            // The call stands left of the ||, so it still runs when changed is already true; the
            // other way round the bytes would be skipped.
            changed = ConsumePicture(c, data, count, &used, lines) || changed;
            data += used;
            count -= used;
            continue;
        }
        // Bytes for frames are kept until a frame is whole; a picture head switches to
        // streaming, and the bytes behind the head are the picture's.
        c.buffer.insert(c.buffer.end(), data, data + count);
        count = 0;
        changed = ConsumeCommand(c, lines) || changed;
        if (c.picture && !c.buffer.empty()) {
            // ConsumePicture gathers the tail in c.buffer, so the picture's first bytes must leave
            // it before they are fed back. The separate vector also keeps the data pointer valid
            // while c.buffer changes.
            std::vector<uint8_t> rest;
            rest.swap(c.buffer);
            changed = FeedCommand(c, rest.data(), rest.size(), lines) || changed;
        }
    }
    return changed;
}

// Walks the buffer with the index at, which marks how much is settled, and erases that part once
// at the end. What lies behind it, such as half a frame, waits for the next bytes. With 11 22 in
// front of a head, noise becomes 2 and at moves to the AA.
bool TSimAdBoard::ConsumeCommand(TConnection &c, std::vector<std::string> *lines)
{
    bool changed = false;
    std::vector<uint8_t> &b = c.buffer;
    size_t at = 0;
    size_t noise = 0;
    while (!c.closed && !c.picture) {
        // Resynchronise on the next head.
        size_t head = at;
        while (head + 1 < b.size() && !(b[head] == 0xAA && b[head + 1] == 0x55))
            ++head;
        // No head was found. For 11 22 AA the noise is 2 and the AA stays. If the last frame used
        // up the buffer, head equals b.size(), and that frame's own last byte is not kept even
        // when it is AA.
        if (head + 1 >= b.size()) {
            // Keep a last AA: it may be the first half of a head.
            const size_t keep = (!b.empty() && b.back() == 0xAA && head < b.size()) ? 1 : 0;
            noise += b.size() - at - keep;
            at = b.size() - keep;
            break;
        }
        noise += head - at;
        at = head;
        const size_t left = b.size() - at;
        // The picture test gets a pointer without a length, so enough bytes must be there before
        // it is asked.
        if (left < 5)
            break;
        if (TAdvMessages::IsPictureHead(&b[at])) {
            if (left < TAdvMessages::PictureHeadSize)
                break;
            const TAdvMessages::TPictureFields picture = TAdvMessages::ReadPictureHead(&b[at]);
            TPicture p;
            p.sequence = picture.sequence;
            p.type = picture.pictureType;
            p.size = picture.fileSize;
            p.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
            ++m_pictureCount;
            p.path = m_store + "/picture-" + std::to_string(m_pictureCount) +
                     (p.type == 0x02 ? ".png" : ".jpg");
            // When the file cannot be opened the descriptor is negative; the picture is still
            // read, counted and hashed, just not written.
            p.fd = ::open(p.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            c.picture = std::move(p);
            // The head is settled here and the loop stops, so after the erase below the buffer
            // starts with the picture's own bytes, which FeedCommand then passes on.
            at += TAdvMessages::PictureHeadSize;
            break;
        }
        size_t total = 0;
        const TFrameCut cut = TFrameCodec::CutFrame(&b[at], left, &total);
        if (cut == TFrameCut::NeedMore)
            break;
        if (cut == TFrameCut::NotFrame) {
            // Not a frame after all: search again right after this head.
            noise += 2;
            // Stepping over both head bytes keeps the search from finding the same head again
            // without end.
            at += 2;
            continue;
        }
        // The frame is passed as a pointer into the buffer, so nothing called from HandleFrame may
        // change c.buffer.
        changed = HandleFrame(c, &b[at], total, lines) || changed;
        at += total;
    }
    if (noise) {
        m_count.noiseBytes += static_cast<int>(noise);
        lines->push_back(Prefix(c) + "- noise " + std::to_string(noise) + " bytes");
        Event({{QStringLiteral("kind"), QStringLiteral("noise")},
               {QStringLiteral("bytes"), static_cast<qint64>(noise)}});
        changed = true;
    }
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(at, b.size())));
    return changed;
}

// One call takes either picture bytes or tail bytes, and the caller comes back with the rest. With
// 2 bytes still due and 6 given, the first call uses 2, the second uses the 3 of the tail, and 1
// is left for the frame search. The result is true once the picture has ended.
bool TSimAdBoard::ConsumePicture(TConnection &c, const uint8_t *data, size_t count, size_t *used,
                                 std::vector<std::string> *lines)
{
    TPicture &p = *c.picture;
    *used = 0;
    if (p.received < p.size) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(p.size - p.received, count));
        p.hash->addData(QByteArrayView(reinterpret_cast<const char *>(data),
                                       static_cast<qsizetype>(take)));
        // After a failed or short write the file is given up, but counting goes on: received must
        // follow the stream, or the end of the picture would be looked for in the wrong place.
        if (p.fd >= 0 && ::write(p.fd, data, take) != static_cast<ssize_t>(take)) {
            ::close(p.fd);
            p.fd = -1;
        }
        p.received += take;
        *used = take;
        return false;
    }
    // The tail 00 00 AF, which may come in pieces.
    while (*used < count && c.buffer.size() < TAdvMessages::PictureTailSize)
        c.buffer.push_back(data[(*used)++]);
    if (c.buffer.size() < TAdvMessages::PictureTailSize)
        return false;
    // A wrong tail is used up as well and ends the picture as incomplete; the search for the next
    // head then starts behind it.
    const bool tailOk = TAdvMessages::IsPictureTail(c.buffer.data());
    c.buffer.clear();
    EndPicture(c, tailOk, lines);
    return true;
}

// Needs an open picture. The reset at the end destroys what p refers to, so it has to stay the
// last step.
void TSimAdBoard::EndPicture(TConnection &c, bool tailOk, std::vector<std::string> *lines)
{
    TPicture &p = *c.picture;
    if (p.fd >= 0)
        ::close(p.fd);
    // A picture that stopped early gets an empty MD5, so the hash of a part is not reported as
    // that of the file.
    const bool whole = p.received == p.size;
    const std::string md5 = whole ? p.hash->result().toHex().toStdString() : std::string();
    ++m_count.pictures;
    QJsonObject record{{QStringLiteral("sequence"), int(p.sequence)},
                       {QStringLiteral("type"), Q(THexText::Byte(p.type))},
                       {QStringLiteral("size"), static_cast<qint64>(p.size)},
                       {QStringLiteral("received"), static_cast<qint64>(p.received)},
                       {QStringLiteral("complete"), whole && tailOk},
                       {QStringLiteral("tailOk"), tailOk},
                       {QStringLiteral("md5"), Q(md5)},
                       {QStringLiteral("path"), Q(p.path)}};
    lines->push_back(Prefix(c) + "picture type " + THexText::Byte(p.type) + " " +
                     std::to_string(p.received) + " of " + std::to_string(p.size) + " bytes" +
                     (whole && tailOk ? " md5 " + md5 : std::string(" incomplete")));
    m_pictures.append(record);
    while (m_pictures.size() > MaxKept)
        m_pictures.removeFirst();
    // The kind is added after the record was stored, so the event carries it and the kept record
    // does not.
    record.insert(QStringLiteral("kind"), QStringLiteral("picture"));
    Event(record);
    c.picture.reset();
}

// Every path returns true, damaged frames and heartbeats included. Those two return early, so they
// are missing from m_count.frames and do not become lastCommand.
bool TSimAdBoard::HandleFrame(TConnection &c, const uint8_t *f, size_t size,
                              std::vector<std::string> *lines)
{
    TFrame frame;
    const bool crcOk = TFrameCodec::ReadFrame(f, size, &frame);
    // Long frames are shortened for the log: of 300 bytes the first 256 are shown, followed by
    // dots.
    const std::string hex =
        TFrameCodec::BytesToHex(f, std::min<size_t>(size, 256)) + (size > 256 ? "..." : "");
    const uint8_t command = frame.command;
    const std::vector<uint8_t> &p = frame.payload;
    QJsonObject event{{QStringLiteral("kind"), QStringLiteral("frame")},
                      {QStringLiteral("command"), Q(THexText::Byte(command))},
                      {QStringLiteral("sequence"), int(frame.sequence)},
                      {QStringLiteral("hex"), Q(hex)}};
    if (!crcOk) {
        ++m_count.crcErrors;
        lines->push_back(Prefix(c) + hex + " crc-error");
        event.insert(QStringLiteral("kind"), QStringLiteral("crc-error"));
        Event(event);
        return true;
    }
    std::string what;
    // The start is limited to the payload's size, so a payload that is too short gives empty text
    // instead of a range that runs backwards.
    auto text = [&](size_t from) {
        const std::vector<uint8_t> bytes(p.begin() + static_cast<std::ptrdiff_t>(std::min(from, p.size())), p.end());
        return QJsonObject{{QStringLiteral("text"), Q(TGbk::GbkToUtf8Lossy(bytes))},
                           {QStringLiteral("hex"), Q(TFrameCodec::BytesToHex(bytes))}};
    };
    switch (command) {
    case 0xFE:
        ++m_count.heartbeats;
        event.insert(QStringLiteral("kind"), QStringLiteral("heartbeat"));
        Event(event);
        lines->push_back(Prefix(c) + hex + " heartbeat");
        return true;
    case 0x02:
        SendFrame(c, 0x00, 0x02, DeviceInformation());
        what = "device information sent";
        break;
    case 0xD2:
        if (p.size() >= 2 && p[0] == 0x02) {
            m_display.insert(QStringLiteral("volume"),
                             QJsonObject{{QStringLiteral("byte"), Q(THexText::Byte(p[1]))},
                                         {QStringLiteral("level"), LevelOfVolume(p[1])}});
            SendFrame(c, 0x00, 0xD2, {0x02});
            what = "volume " + std::to_string(LevelOfVolume(p[1])) + ", reply sent";
        } else if (p.size() >= 2 && (p[0] == 0x0C || p[0] == 0x0D)) {
            const QString key = p[0] == 0x0C ? QStringLiteral("colour1") : QStringLiteral("colour2");
            m_display.insert(key, QString::fromUtf8(ColourName(p[1])));
            what = "colour of line " + std::to_string(p[0] - 0x0B);
        } else {
            what = "unknown D2";
        }
        break;
    case 0xD3:
        m_display.insert(QStringLiteral("tts"), text(0));
        what = "speech";
        break;
    case 0xD4:
        // The fields run from seconds upwards, with p[5] left out: 1E 0F 08 05 03 00 1A gives
        // 2026-03-05 08:15:30. Another length leaves the clock as it was and the note empty.
        if (p.size() == 7) {
            char clock[32];
            std::snprintf(clock, sizeof(clock), "20%02d-%02d-%02d %02d:%02d:%02d", p[6], p[4],
                          p[3], p[2], p[1], p[0]);
            m_display.insert(QStringLiteral("clock"), QString::fromLatin1(clock));
            what = "clock";
        }
        break;
    case 0xD5:
        if (p.size() >= 2) {
            QJsonObject line = text(2);
            line.insert(QStringLiteral("mode"), Q(THexText::Byte(p[1])));
            m_display.insert(p[0] == 0x42 ? QStringLiteral("line2") : QStringLiteral("line1"),
                             line);
            m_display.insert(QStringLiteral("idle"), false);
            what = "line " + std::to_string(p[0] == 0x42 ? 2 : 1);
        }
        break;
    case 0xD6:
        m_display.insert(QStringLiteral("idle"), true);
        what = "idle";
        break;
    case 0xDB:
        m_display.insert(QStringLiteral("qr"), text(0));
        what = "qr";
        break;
    case 0xDC:
        m_display.insert(QStringLiteral("video"), true);
        what = "video";
        break;
    default:
        what = "unknown command";
        break;
    }
    ++m_count.frames;
    m_display.insert(QStringLiteral("lastCommand"), Q(THexText::Byte(command)));
    event.insert(QStringLiteral("note"), Q(what));
    Event(event);
    lines->push_back(Prefix(c) + hex + " " + what);
    return true;
}

// Uses up a sequence number even if the send fails; m_count.replies grows when the whole frame was
// taken by the socket.
void TSimAdBoard::SendFrame(TConnection &c, uint8_t control, uint8_t command,
                            const std::vector<uint8_t> &payload)
{
    TFrame frame;
    frame.sequence = ++m_sequence;
    frame.control = control;
    frame.command = command;
    frame.payload = payload;
    const std::vector<uint8_t> bytes = frame.Build();
    // Small replies: a full send buffer drops them, as a board that cannot keep up would.
    if (::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
        static_cast<ssize_t>(bytes.size()))
        ++m_count.replies;
}
