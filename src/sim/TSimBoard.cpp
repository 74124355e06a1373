/*
 * Simulates a board that talks in datagrams. HandleDatagram forgets old entries, filters group
 * traffic, applies simulated loss and passes the frames to HandleFrame, which acknowledges them
 * and stops repeats before Apply changes the board's state. ApplyD2 takes the settings and
 * ApplyCards the card list. Answers go through Reply, which notes in m_pending those that wait for
 * an acknowledgement, and what there is to send or log gathers in the caller's TOutcome. The
 * caller passes in the time, so old entries are dropped as datagrams arrive and not by a timer.
 * ToJson shows the state as it stands.
 */
#include "sim/TSimBoard.h"

#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"

#include <QJsonArray>
#include <QString>
#include <cstdio>
#include <cstring>

namespace {

// How long a request is remembered; the same bytes arriving later count as a new request and are
// applied again.
constexpr auto kDuplicateMemory = std::chrono::seconds(10);
// How long a sent frame waits for its acknowledgement. One that comes later is still logged if
// sent directly, but with waited false.
constexpr auto kPendingMemory = std::chrono::seconds(60);
constexpr const char *kReplyGroup = "224.211.6.28";

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A value that was not set becomes JSON null, which keeps it apart from a received 00.
QJsonValue HexOr(const std::optional<uint8_t> &value)
{
    return value ? QJsonValue(Q(THexText::Byte(*value))) : QJsonValue();
}

QJsonValue NumberOr(const std::optional<uint8_t> &value)
{
    return value ? QJsonValue(int(*value)) : QJsonValue();
}

// The text conversion may lose bytes, so the hex beside it keeps exactly what was received.
QJsonObject TextObject(const std::vector<uint8_t> &gbk)
{
    return {{QStringLiteral("text"), Q(TGbk::GbkToUtf8Lossy(gbk))},
            {QStringLiteral("hex"), Q(TFrameCodec::BytesToHex(gbk))}};
}

const char *TypeName(const std::string &code)
{
    static const std::map<std::string, const char *> names = {
        {"00", "停车场主板"}, {"01", "门禁主板"},   {"02", "注册机主板"},
        {"03", "显示屏主板"}, {"04", "广告机主板"}, {"05", "机器人"}};
    const auto it = names.find(code);
    return it == names.end() ? "" : it->second;
}

// The name of a colour byte on a screen of the given colour type (00 full colour, 01 tri-colour).
QString ColourName(uint8_t colour, std::optional<uint8_t> colourType)
{
    static const std::map<uint8_t, const char *> full = {{0x07, "红"}, {0x38, "绿"}, {0x3F, "黄"},
                                                         {0x0F, "橙"}, {0xF8, "青"}, {0xC0, "蓝"},
                                                         {0xC7, "紫"}, {0xFF, "白"}};
    static const char *tri[] = {"红", "绿", "黄"};
    // On a tri-colour screen the byte is an index, so 0x02 is yellow there but unknown on a
    // full-colour one. A colour type that was not set is treated as full colour.
    if (colourType && *colourType == 0x01)
        return colour < 3 ? QString::fromUtf8(tri[colour]) : QString();
    const auto it = full.find(colour);
    return it == full.end() ? QString() : QString::fromUtf8(it->second);
}

// A C4 module takes the level itself as the byte, others take the table's value: 0x09 is level 9
// on C4 and level 3 elsewhere. A byte that matches no level, such as 0x0A, gives -1.
int VolumeLevel(uint8_t volume, TSimVoiceModule module)
{
    static const uint8_t e6[] = {0x00, 0x03, 0x06, 0x09, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20};
    for (int level = 0; level < 10; ++level) {
        const uint8_t expected =
            module == TSimVoiceModule::C4 ? static_cast<uint8_t>(level) : e6[level];
        if (expected == volume)
            return level;
    }
    return -1;
}

// Turns a card number into a readable plate. Bytes below 39, the length of the table, pick a
// prefix and the others are GBK text: 00 41 31 32 33 FF FF becomes 京A123.
QString PlateOf(const std::vector<uint8_t> &number)
{
    static const char *prefixes[] = {"京", "津", "冀", "晋", "蒙", "辽", "吉", "黑", "沪", "苏",
                                     "浙", "皖", "闽", "赣", "鲁", "豫", "鄂", "湘", "粤", "桂",
                                     "琼", "渝", "川", "贵", "云", "藏", "陕", "甘", "青", "宁",
                                     "新", "港", "澳", "台", "警", "使", "WJ", "领", "学"};
    // Just the FF bytes at the end are padding; one in the middle stays part of the number.
    size_t end = number.size();
    while (end > 0 && number[end - 1] == 0xFF)
        --end;
    QString plate;
    // Text bytes are gathered and converted together, because a GBK character can take two bytes.
    // Both are 0x40 or higher, so a prefix byte cannot fall inside one.
    std::vector<uint8_t> run;
    auto flush = [&] {
        plate += QString::fromStdString(TGbk::GbkToUtf8Lossy(run));
        run.clear();
    };
    for (size_t i = 0; i < end; ++i) {
        if (number[i] < 39) {
            flush();
            plate += QString::fromUtf8(prefixes[number[i]]);
        } else {
            run.push_back(number[i]);
        }
    }
    // Text at the end has no prefix byte behind it to trigger the conversion.
    flush();
    return plate;
}

// The year byte counts from 2000, so 1A 03 05 gives 2026-03-05.
QString DateOf(const uint8_t date[3])
{
    return QString::asprintf("%04d-%02d-%02d", 2000 + date[0], date[1], date[2]);
}

} // namespace

TSimBoard::TSimBoard(TSimBoardConfig config, uint32_t seed)
    : m_config(std::move(config)), m_random(seed)
{
    m_config.Complete();
}

// The number is one byte wide, so 255 is followed by 0.
uint8_t TSimBoard::NextSequence()
{
    return ++m_sequence;
}

// Frames that want an acknowledgement are noted by sequence number before they are sent. A later
// frame with the same number takes over the entry, and the older one is then no longer waited for.
void TSimBoard::Reply(TFrame frame, const TSimPeer &to, TClock::time_point now, TOutcome *out)
{
    if (frame.NeedsAck() && !frame.IsAck())
        m_pending[frame.sequence] = {frame.command, now};
    Emit(frame.Build(), to, out);
}

// The order of the steps matters. Old entries go first, so that neither the group filter nor the
// duplicate check meets them, and loss is settled before a frame can have an effect.
void TSimBoard::HandleDatagram(const uint8_t *data, size_t count, const TSimPeer &from,
                               bool viaGroup, TClock::time_point now, TOutcome *out)
{
    // The deque is in arrival order; its index finds a request by peer and sequence.
    while (!m_remembered.empty() && now - m_remembered.front().when > kDuplicateMemory) {
        const TRemembered &oldest = m_remembered.front();
        // A newer request from the same peer may have reused the number, and the index then points
        // to that one. If serials 5 and 9 share a number, dropping 5 must leave the entry for 9
        // alone.
        const auto it = m_rememberedIndex.find({oldest.peer, oldest.sequence});
        if (it != m_rememberedIndex.end() && it->second == oldest.serial)
            m_rememberedIndex.erase(it);
        m_remembered.pop_front();
    }
    // m_pending is keyed by sequence number and not by time, so the whole map is searched.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now - it->second.when > kPendingMemory)
            it = m_pending.erase(it);
        else
            ++it;
    }

    const std::string head =
        "rx " + m_config.address + " " + from.Text() + " " + (viaGroup ? "group" : "unicast") + " ";
    const TFrameScan scan = TFrameCodec::ScanDatagram(data, count);

    // Acknowledgements sent to the group concern only the board that waits for them.
    if (viaGroup) {
        // One frame that is not an acknowledgement, or one that answers a waiting frame, is enough
        // to let the datagram through. Otherwise it is dropped without a log line or a count, also
        // when it holds no frame.
        bool concerned = false;
        for (const auto &item : scan.frames) {
            const auto it = m_pending.find(item.frame.sequence);
            if (!item.frame.IsAck() ||
                (it != m_pending.end() && it->second.command == item.frame.command))
                concerned = true;
        }
        if (!concerned)
            return;
    }

    // Damaged frames and acknowledgements do not count as asking, so LostOnArrival learns whether
    // the datagram holds a request whose loss the sender could notice.
    bool asksForAck = false;
    for (const auto &item : scan.frames)
        asksForAck = asksForAck || (item.crcOk && item.frame.NeedsAck() && !item.frame.IsAck());
    const std::string lost = LostOnArrival(asksForAck);
    if (!lost.empty()) {
        ++m_count.dropped;
        out->changed = true;
        // Loss takes the datagram as a whole: its frames are logged with the reason but not
        // handled or acknowledged.
        for (const auto &item : scan.frames)
            out->lines.push_back(head + TFrameCodec::BytesToHex(item.raw) + " " + lost);
        if (scan.frames.empty())
            out->lines.push_back(head + "- " + lost);
        return;
    }

    for (const auto &item : scan.frames) {
        // HandleFrame clears this for a group acknowledgement meant for another board, which can
        // arrive in the same datagram as a frame that concerns this one. It then gets no log line.
        bool claimed = true;
        std::string note = HandleFrame(item, from, viaGroup, now, out, &claimed);
        if (claimed)
            out->lines.push_back(head + TFrameCodec::BytesToHex(item.raw) + " " + note);
    }
    // Leftover bytes are reported after the frames, and a datagram without a frame gets a line
    // even if no byte was skipped.
    if (scan.frames.empty() || scan.skippedBytes > 0 || scan.truncated) {
        std::string note = "- noise " + std::to_string(scan.skippedBytes) + " bytes";
        if (scan.truncated)
            note += ", truncated frame";
        out->lines.push_back(head + note);
    }
}

// Returns the note for the log line. The tests build on each other: the checksum first, then
// acknowledgements, the silent fault, and repeats; what passes them reaches Apply.
std::string TSimBoard::HandleFrame(const TFrameScan::TItem &item, const TSimPeer &from,
                                   bool viaGroup, TClock::time_point now, TOutcome *out,
                                   bool *claimed)
{
    const TFrame &frame = item.frame;
    if (!item.crcOk) {
        ++m_count.crcErrors;
        out->changed = true;
        return "crc-error";
    }
    if (frame.IsAck()) {
        // An acknowledgement must fit in both number and command. If the number was reused for
        // another command, the entry is treated as not found and goes on waiting.
        auto it = m_pending.find(frame.sequence);
        if (it != m_pending.end() && it->second.command != frame.command)
            it = m_pending.end();
        if (viaGroup && it == m_pending.end()) {
            *claimed = false;
            return {};
        }
        ++m_count.acksReceived;
        m_lastAck = {
            {QStringLiteral("from"), Q(from.Text())},
            {QStringLiteral("via"), viaGroup ? QStringLiteral("group") : QStringLiteral("unicast")},
            {QStringLiteral("command"), Q(THexText::Byte(frame.command))},
            {QStringLiteral("sequence"), int(frame.sequence)},
            {QStringLiteral("waited"), it != m_pending.end()}};
        // Erased after m_lastAck was built, because the field waited still needs the iterator.
        if (it != m_pending.end())
            m_pending.erase(it);
        out->changed = true;
        return "ack";
    }
    // The test comes after acknowledgements, so a silent board still takes those in. Requests are
    // counted but neither answered nor applied, and their sender does not become m_lastPeer.
    if (m_faults.silent) {
        ++m_count.frames;
        out->changed = true;
        return "silent";
    }

    // SendFrame and SendRaw send to this peer, so the latest sender of a request gets what the
    // board sends by itself.
    m_lastPeer = from;
    ++m_count.frames;
    out->changed = true;
    std::string note;
    if (frame.NeedsAck()) {
        const std::string peer = from.Text();
        // A resend is the same request, byte for byte, from the same peer within 10 s.
        bool duplicate = false;
        const auto known = m_rememberedIndex.find({peer, frame.sequence});
        if (known != m_rememberedIndex.end()) {
            // Serials in the deque have no gaps, so the distance from the front is the position:
            // front 40 and serial 43 give 3. This holds as long as m_nextSerial grows by one with
            // each push and entries leave at the front.
            const size_t at = static_cast<size_t>(known->second - m_remembered.front().serial);
            duplicate = m_remembered[at].raw == item.raw;
        }
        // A repeat is acknowledged too, because the sender may have missed the first
        // acknowledgement; without it, it would go on resending.
        Emit(frame.AckOf().Build(), from, out);
        ++m_count.acksSent;
        if (duplicate) {
            ++m_count.duplicates;
            return "duplicate, acknowledged again";
        }
        // The same number with other bytes is a new request: it gets its own entry and the index
        // moves on to it.
        m_remembered.push_back({peer, frame.sequence, item.raw, now, m_nextSerial});
        m_rememberedIndex[{peer, frame.sequence}] = m_nextSerial++;
        note = "acknowledged";
    } else {
        // Requests that want no acknowledgement are not remembered, so a repeat of one is applied
        // again.
        note = "no-ack";
    }
    // Runs after the acknowledgement was emitted, so that one comes before the answer. An empty
    // result adds nothing to the note.
    const std::string what = Apply(frame, from, now, out);
    return what.empty() ? note : note + ", " + what;
}

std::vector<uint8_t> TSimBoard::DeviceInformation() const
{
    return SimDeviceInformation(m_config);
}

std::string TSimBoard::Apply(const TFrame &frame, const TSimPeer &from, TClock::time_point now,
                             TOutcome *out)
{
    const std::vector<uint8_t> &p = frame.payload;
    const uint8_t command = frame.command;
    // Heartbeats are left out, so they do not hide the last real command.
    if (command != 0xFE)
        m_lastCommand = THexText::Byte(command);
    switch (command) {
    case 0xFE: {
        ++m_count.heartbeats;
        TFrame reply;
        // A heartbeat answer repeats the request's number, while the other answers take a new one.
        reply.sequence = frame.sequence;
        reply.control = 0x00;
        reply.command = 0xFE;
        Reply(reply, from, now, out);
        return "heartbeat";
    }
    case 0xFF:
    case 0x02: {
        TFrame reply;
        reply.sequence = NextSequence();
        reply.control = m_config.replyControl;
        reply.command = command;
        reply.payload = DeviceInformation();
        // Command 02 is answered directly. For FF the setting decides: Unicast sends to the
        // searcher, Group to the group, and another value does both, with the same sequence
        // number.
        if (command == 0x02 || m_config.searchReply != TSimSearchReply::Group)
            Reply(reply, from, now, out);
        // A search sent from port 9000 is answered in the group on port 9002.
        if (command == 0xFF && m_config.searchReply != TSimSearchReply::Unicast) {
            // The searcher also listens on the reply group, two ports above its own.
            const TSimPeer group{kReplyGroup, static_cast<uint16_t>(from.port + 2)};
            Reply(reply, group, now, out);
            return "device information sent to " + group.Text();
        }
        return "device information sent";
    }
    case 0xD2:
        return ApplyD2(p);
    case 0xD3:
        m_tts = p;
        return "text-to-speech";
    case 0xD4:
        // ToJson reads the bytes up to index 6 without a check of its own, so another length must
        // not get into m_clock.
        if (p.size() != 7)
            return "bad clock payload";
        m_clock = p;
        return "clock";
    case 0xD5: {
        if (p.size() < 2 || p[0] < 0x41 || p[0] > 0x44)
            return "bad line code";
        TLine &line = m_lines[p[0] - 0x41];
        line.text.assign(p.begin() + 2, p.end());
        line.mode = p[1];
        line.set = true;
        // A new text ends the idle display. The line's colour is left alone, as it comes from a D2
        // command.
        m_idle = false;
        return "line " + std::to_string(p[0] - 0x40);
    }
    case 0xD6:
        m_idle = true;
        return "idle";
    case 0xD7:
        if (p.size() != 1)
            return "bad lamp payload";
        m_lamp = p[0];
        return "lamp";
    case 0xDA:
        m_phrases = p;
        return "phrases";
    case 0xDB:
        if (p.empty())
            return "bad QR payload";
        m_qrType = p[0];
        // The first byte is the type; a payload of one byte gives an empty text, not an unset one.
        m_qrText = std::vector<uint8_t>(p.begin() + 1, p.end());
        return "QR code";
    case 0xD8:
    case 0x07:
        return ApplyCards(frame, from, now, out);
    default:
        // Counted as unknown, though HandleFrame has already acknowledged the frame if it asked
        // for that.
        ++m_count.unknown;
        return "unknown command";
    }
}

// A known setting of the wrong length leaves the switch by break and ends in the note at the
// bottom, with nothing changed. An unknown one returns from inside the switch and is counted.
std::string TSimBoard::ApplyD2(const std::vector<uint8_t> &p)
{
    if (p.empty())
        return "bad D2 payload";
    const uint8_t sub = p[0];
    // One value byte behind the sub-command, which is the form the settings here share except for
    // the fill lamp times.
    const bool one = p.size() == 2;
    switch (sub) {
    case 0x02:
        if (!one)
            break;
        m_volume = p[1];
        return "volume";
    case 0x09:
        if (!one)
            break;
        m_laneDirection = p[1];
        return "lane direction";
    case 0x0A:
        if (!one)
            break;
        m_expiryDays = p[1];
        return "expiry days";
    case 0x0B:
        if (!one)
            break;
        m_showRemaining = p[1];
        return "remaining spaces";
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
        if (!one)
            break;
        m_lines[sub - 0x0C].colour = p[1];
        return "colour of line " + std::to_string(sub - 0x0B);
    case 0x10:
        if (!one)
            break;
        m_lineType = p[1];
        return "line type";
    case 0x12:
        if (!one)
            break;
        m_field = p[1];
        return "field";
    case 0x25:
        if (!one)
            break;
        m_colourType = p[1];
        return "colour type";
    case 0x2B:
        if (!one)
            break;
        m_fillLevel = p[1];
        return "fill lamp level";
    case 0x2C:
        // The sub-command and four time bytes; ToJson relies on there being exactly four.
        if (p.size() != 5)
            break;
        m_fillTimes = std::vector<uint8_t>(p.begin() + 1, p.end());
        return "fill lamp times";
    default:
        ++m_count.unknown;
        return "unknown D2 sub-command " + THexText::Byte(sub);
    }
    return "bad D2 " + THexText::Byte(sub) + " payload";
}

// Handles one step of a card download and answers it with the command it came in on. Malformed
// packets and unknown steps return before the end, so they get no answer here and use up no
// sequence number.
std::string TSimBoard::ApplyCards(const TFrame &frame, const TSimPeer &from, TClock::time_point now,
                                  TOutcome *out)
{
    const std::vector<uint8_t> &p = frame.payload;
    if (p.empty())
        return "bad card payload";
    const uint8_t step = p[0];
    TFrame reply;
    reply.control = m_config.replyControl;
    reply.command = frame.command;
    std::string what;
    switch (step) {
    case 0x00:
        // Starting a download keeps the cards already stored. The state is for display: card
        // packets are taken without a start as well.
        m_download = TDownloadState::Open;
        reply.payload = {0x00, 0x00};
        what = "card download start";
        break;
    case 0x01:
    case 0x04: {
        // The size must fit the count exactly: 3 cards need 2 + 3 * 16 = 50 bytes. This keeps the
        // record pointers below inside the payload. A count of 0 is accepted and stores nothing.
        if (p.size() < 2 || p.size() != 2 + size_t(p[1]) * 16)
            return "bad card packet";
        const size_t count = p[1];
        std::vector<uint8_t> entries;
        bool anyFailed = false;
        for (size_t i = 0; i < count; ++i) {
            // A record has 10 bytes of number, 3 of start date and 3 of end date.
            const uint8_t *record = p.data() + 2 + i * 16;
            TCard card;
            card.number.assign(record, record + 10);
            std::memcpy(card.start, record + 10, 3);
            std::memcpy(card.end, record + 13, 3);
            uint8_t status = 0x00;
            const std::string key(card.number.begin(), card.number.end());
            const auto known = m_cardIndex.find(key);
            // The fault refuses known cards too. Without it, a known card is overwritten even in a
            // full store, as it needs no new place. With capacity 2 and A and B stored, a packet
            // of A and C updates A and refuses C with 02.
            if (m_faults.storeFull) {
                status = 0x02;
            } else if (known != m_cardIndex.end()) {
                m_cards[known->second] = card;
            } else if (static_cast<int>(m_cards.size()) >= m_config.capacity) {
                status = 0x02;
            } else {
                // The index keeps the card's position, so it is set while size() is still the
                // place the card will get. Cards leave the list all at once, which keeps the
                // positions right.
                m_cardIndex.emplace(key, m_cards.size());
                m_cards.push_back(card);
            }
            anyFailed = anyFailed || status != 0x00;
            entries.insert(entries.end(), card.number.begin(), card.number.end());
            entries.push_back(status);
        }
        reply.payload = {step, 0x00};
        if (anyFailed) {
            // Every card of the packet is listed with its own status; 02 is "store full".
            reply.payload[1] = static_cast<uint8_t>(count);
            reply.payload.insert(reply.payload.end(), entries.begin(), entries.end());
            what = "cards refused, store full";
        } else {
            what = std::to_string(count) + " cards stored";
        }
        break;
    }
    case 0x02:
        m_download = TDownloadState::Complete;
        // Counts end steps, whether or not a start came before.
        ++m_downloads;
        reply.payload = {0x02, 0x00};
        what = "card download end";
        break;
    case 0x03:
        // The tool reads a delete reply with status 00 as a failure, so success is 01.
        m_cards.clear();
        // The index must be emptied with the list, or its positions would point at cards that are
        // gone.
        m_cardIndex.clear();
        reply.payload = {0x03, 0x01};
        what = "cards deleted";
        break;
    default:
        return "unknown card step " + THexText::Byte(step);
    }
    reply.sequence = NextSequence();
    Reply(reply, from, now, out);
    return what;
}

bool TSimBoard::SendQr(const std::vector<uint8_t> &gbk, TClock::time_point now, TOutcome *out,
                       std::string *error)
{
    return SendFrame(0x80, 0x52, gbk, now, out, error);
}

// Sends a frame the board starts by itself. It needs a peer that has sent a request before. Both
// checks come before NextSequence, so a failed call uses up no number, and error is set just when
// the result is false.
bool TSimBoard::SendFrame(uint8_t control, uint8_t command, const std::vector<uint8_t> &payload,
                          TClock::time_point now, TOutcome *out, std::string *error)
{
    if (m_lastPeer.Empty()) {
        *error = "no peer has talked to " + m_config.address + " yet";
        return false;
    }
    // 65535 bytes still pass and 65536 are refused, which keeps the length within 16 bits.
    if (payload.size() > 0xFFFF) {
        *error = "payload too long";
        return false;
    }
    TFrame frame;
    frame.sequence = NextSequence();
    frame.control = control;
    frame.command = command;
    frame.payload = payload;
    Reply(frame, m_lastPeer, now, out);
    out->changed = true;
    return true;
}

// The bytes go out as given, without a sequence number of the board's own and without an entry in
// m_pending, so this call makes the board wait for no acknowledgement.
bool TSimBoard::SendRaw(const std::vector<uint8_t> &bytes, TOutcome *out, std::string *error)
{
    if (m_lastPeer.Empty()) {
        *error = "no peer has talked to " + m_config.address + " yet";
        return false;
    }
    Release(bytes, m_lastPeer, out);
    out->changed = true;
    return true;
}

const char *TSimBoard::DownloadStateName(TDownloadState state)
{
    // With no default case, a compiler can warn when a new state is not handled here.
    switch (state) {
    case TDownloadState::Open:
        return "open";
    case TDownloadState::Complete:
        return "complete";
    case TDownloadState::Idle:
        break;
    }
    return "idle";
}

// Also sets the download state back to idle, which the delete step of ApplyCards does not do.
void TSimBoard::ClearCards()
{
    m_cards.clear();
    m_cardIndex.clear();
    m_download = TDownloadState::Idle;
}

// Builds a snapshot without changing the board. Most settings not yet received appear as null, but
// the volume is then an empty object.
QJsonObject TSimBoard::ToJson() const
{
    QJsonArray lines;
    for (int i = 0; i < 4; ++i) {
        const TLine &line = m_lines[i];
        QJsonObject o = TextObject(line.text);
        o.insert(QStringLiteral("line"), i + 1);
        o.insert(QStringLiteral("mode"), HexOr(line.mode));
        o.insert(QStringLiteral("colour"), HexOr(line.colour));
        // The name is worked out at the time of the snapshot, so a later change of the colour type
        // also renames colours that were set before.
        o.insert(QStringLiteral("colourName"),
                 line.colour ? QJsonValue(ColourName(*line.colour, m_colourType)) : QJsonValue());
        lines.append(o);
    }

    QJsonObject volume;
    if (m_volume) {
        volume.insert(QStringLiteral("byte"), Q(THexText::Byte(*m_volume)));
        const int level = VolumeLevel(*m_volume, m_config.voiceModule);
        // A byte that fits no level gives null here, while the byte itself is still shown.
        volume.insert(QStringLiteral("level"), level >= 0 ? QJsonValue(level) : QJsonValue());
    }

    QJsonValue clock;
    if (m_clock) {
        // The bytes run from seconds upwards and the year counts from 2000. c[5] is left out here
        // and reported as the weekday further down.
        const auto &c = *m_clock;
        clock = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + c[6], c[4], c[3], c[2],
                                  c[1], c[0]);
    }

    // The level is the byte counted down from 100, so 0x1E, which is 30, shows as 70.
    QJsonObject fill{
        {QStringLiteral("byte"), HexOr(m_fillLevel)},
        {QStringLiteral("level"), m_fillLevel ? QJsonValue(100 - int(*m_fillLevel)) : QJsonValue()},
        {QStringLiteral("times"),
         m_fillTimes ? QJsonValue(Q(TFrameCodec::BytesToHex(*m_fillTimes))) : QJsonValue()}};
    if (m_fillTimes) {
        // The first two bytes are the time for on and the last two the time for off.
        const auto &t = *m_fillTimes;
        fill.insert(QStringLiteral("on"), QJsonArray{int(t[0]), int(t[1])});
        fill.insert(QStringLiteral("off"), QJsonArray{int(t[2]), int(t[3])});
    }

    QJsonArray cards;
    // The list keeps the order in which the cards first came; an update stays in its old place.
    for (const TCard &card : m_cards) {
        cards.append(QJsonObject{{QStringLiteral("card"), Q(TFrameCodec::BytesToHex(card.number))},
                                 {QStringLiteral("plate"), PlateOf(card.number)},
                                 {QStringLiteral("start"), DateOf(card.start)},
                                 {QStringLiteral("end"), DateOf(card.end)}});
    }

    QJsonObject qr{{QStringLiteral("type"), HexOr(m_qrType)}};
    if (m_qrText) {
        // The two fields are copied over one by one so that they stand beside the type instead of
        // in an object of their own.
        const QJsonObject t = TextObject(*m_qrText);
        qr.insert(QStringLiteral("text"), t.value(QStringLiteral("text")));
        qr.insert(QStringLiteral("hex"), t.value(QStringLiteral("hex")));
    }

    const TSimFaults &f = m_faults;
    return QJsonObject{
        {QStringLiteral("address"), Q(m_config.address)},
        {QStringLiteral("port"), int(m_config.port)},
        {QStringLiteral("type"), Q(m_config.typeCode)},
        {QStringLiteral("typeName"), QString::fromUtf8(TypeName(m_config.typeCode))},
        {QStringLiteral("edition"), Q(m_config.editionCode)},
        {QStringLiteral("laneCode"), Q(m_config.laneCode)},
        {QStringLiteral("mac"), Q(m_config.mac)},
        {QStringLiteral("mask"), Q(m_config.mask)},
        {QStringLiteral("gateway"), Q(m_config.gateway)},
        {QStringLiteral("voiceModule"), QLatin1String(SimName(m_config.voiceModule))},
        {QStringLiteral("searchReply"), QLatin1String(SimName(m_config.searchReply))},
        {QStringLiteral("faults"), QJsonObject{{QStringLiteral("drop"), f.dropShare},
                                               {QStringLiteral("dropNext"), f.dropNext},
                                               {QStringLiteral("delay"), f.delayMs},
                                               {QStringLiteral("duplicate"), f.duplicate},
                                               {QStringLiteral("corrupt"), f.corruptShare},
                                               {QStringLiteral("silent"), f.silent},
                                               {QStringLiteral("storeFull"), f.storeFull}}},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("idle"), m_idle},
        {QStringLiteral("lineType"), HexOr(m_lineType)},
        {QStringLiteral("colourType"), HexOr(m_colourType)},
        {QStringLiteral("volume"), volume},
        {QStringLiteral("tts"), m_tts ? QJsonValue(TextObject(*m_tts)) : QJsonValue()},
        {QStringLiteral("phrases"),
         m_phrases ? QJsonValue(Q(TFrameCodec::BytesToHex(*m_phrases))) : QJsonValue()},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("weekday"), m_clock ? QJsonValue(int((*m_clock)[5])) : QJsonValue()},
        {QStringLiteral("laneDirection"), HexOr(m_laneDirection)},
        {QStringLiteral("showRemaining"), HexOr(m_showRemaining)},
        {QStringLiteral("field"), HexOr(m_field)},
        {QStringLiteral("lamp"), HexOr(m_lamp)},
        {QStringLiteral("fillLamp"), fill},
        {QStringLiteral("expiryDays"), NumberOr(m_expiryDays)},
        {QStringLiteral("qr"), qr},
        {QStringLiteral("cards"),
         QJsonObject{{QStringLiteral("capacity"), m_config.capacity},
                     {QStringLiteral("count"), int(m_cards.size())},
                     {QStringLiteral("download"), QLatin1String(DownloadStateName(m_download))},
                     {QStringLiteral("downloads"), m_downloads},
                     {QStringLiteral("list"), cards}}},
        {QStringLiteral("lastCommand"), Q(m_lastCommand)},
        {QStringLiteral("lastPeer"), m_lastPeer.Empty() ? QJsonValue() : Q(m_lastPeer.Text())},
        {QStringLiteral("lastAck"), m_lastAck.isEmpty() ? QJsonValue() : QJsonValue(m_lastAck)},
        {QStringLiteral("counters"),
         QJsonObject{{QStringLiteral("frames"), m_count.frames},
                     {QStringLiteral("heartbeats"), m_count.heartbeats},
                     {QStringLiteral("acksSent"), m_count.acksSent},
                     {QStringLiteral("acksReceived"), m_count.acksReceived},
                     {QStringLiteral("duplicates"), m_count.duplicates},
                     {QStringLiteral("dropped"), m_count.dropped},
                     {QStringLiteral("crcErrors"), m_count.crcErrors},
                     {QStringLiteral("unknown"), m_count.unknown},
                     {QStringLiteral("sent"), m_count.sent}}}};
}
