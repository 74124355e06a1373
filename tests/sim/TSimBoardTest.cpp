// A simulated board driven in-process: the frames of the display tool's catalogue change its
// state, requests are acknowledged once and duplicates again, faults act, the card download
// conversation answers as a board does, and bad datagrams never break it.
#include "sim/TSimBoard.h"

#include "protocol/TCommandValues.h"
#include "protocol/TDisplayCommands.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Clock = TSimBoard::TClock;

// The check is an EXPECT because an ASSERT works only in a function returning void. Text that
// fails to decode marks the test as failed, and the call still returns the bytes it has.
std::vector<uint8_t> Bytes(const std::string &frameText)
{
    const TFrameBytes bytes = TFrameCodec::HexToBytes(frameText, 70000);
    EXPECT_TRUE(bytes.Ok()) << frameText;
    return bytes.bytes;
}

// Googletest makes a fresh fixture for each test, so nothing leaks between tests; within one test
// the state, cards, faults and remembered requests build up from one Feed to the next.
class SimBoard : public ::testing::Test
{
protected:
    SimBoard() : board(Config(), 7) {}

    static TSimBoardConfig Config()
    {
        TSimBoardConfig config;
        config.address = "10.9.8.7";
        // With 12 places the store is full after one packet of ten cards and two more, which the
        // card test counts on.
        config.capacity = 12;
        return config;
    }

    // The time is handed in, so no test has to sleep. By default all datagrams arrive at the same
    // instant, one hour after the clock's epoch, and a repeated frame then falls within the
    // board's memory of duplicates. viaGroup marks a datagram as heard on the multicast group.
    TSimBoard::TOutcome Feed(const std::vector<uint8_t> &datagram, bool viaGroup = false,
                             Clock::time_point at = Clock::time_point{} + std::chrono::hours(1))
    {
        TSimBoard::TOutcome out;
        // The board puts the datagrams it wants sent, its log lines and the changed flag into out,
        // and the tests look there; no socket is needed.
        board.HandleDatagram(datagram.data(), datagram.size(), peer, viaGroup, at, &out);
        return out;
    }
    TSimBoard::TOutcome Feed(const std::string &frameText) { return Feed(Bytes(frameText)); }

    // The frames of the datagrams the board sent, as text.
    static std::vector<std::string> Sent(const TSimBoard::TOutcome &out)
    {
        std::vector<std::string> texts;
        for (const auto &send : out.sends)
            texts.push_back(TFrameCodec::BytesToHex(send.bytes));
        return texts;
    }

    QJsonObject State() const { return board.ToJson(); }

    TSimBoard board;
    TSimPeer peer{"10.9.8.1", 11250};
};

// All frames are built first and then fed in table order to one board, so the state seen by a
// check also holds the effects of earlier cases. A check should look only at what its own frame
// sets.
TEST_F(SimBoard, CatalogueCommandsSetTheState)
{
    TDisplayCommands tool;
    std::tm sunday{};
    // std::tm counts years from 1900 and months from 0, so 121 and 4 are May 2021; the 16th was a
    // Sunday, weekday 0.
    sunday.tm_year = 121;
    sunday.tm_mon = 4;
    sunday.tm_mday = 16;
    sunday.tm_hour = 9;
    sunday.tm_min = 5;
    sunday.tm_sec = 7;
    sunday.tm_wday = 0;

    struct Case
    {
        std::string frame;
        std::function<void(const QJsonObject &)> check;
    };
    const auto str = [](const QJsonObject &o, const char *key) {
        return o.value(QString::fromUtf8(key)).toString();
    };
    const Case cases[] = {
        {tool.ShowText(2, TDisplayMode::Temporary, "粤B12345 欢迎"),
         [&](const QJsonObject &s) {
             const QJsonObject line = s.value(QStringLiteral("lines")).toArray()[1].toObject();
             EXPECT_EQ(str(line, "text"), QString::fromUtf8("粤B12345 欢迎"));
             EXPECT_EQ(str(line, "mode"), QStringLiteral("52"));
             EXPECT_FALSE(s.value(QStringLiteral("idle")).toBool());
         }},
        {tool.ShowText(4, TDisplayMode::Fixed, ""),
         [&](const QJsonObject &s) {
             const QJsonObject line = s.value(QStringLiteral("lines")).toArray()[3].toObject();
             EXPECT_EQ(str(line, "text"), QString());
             EXPECT_EQ(str(line, "mode"), QStringLiteral("25"));
         }},
        {tool.SetScreenColourType(TScreenColourType::Tri),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "colourType"), QStringLiteral("01")); }},
        {tool.SetLineColour(3, 2, TScreenColourType::Tri),
         [&](const QJsonObject &s) {
             const QJsonObject line = s.value(QStringLiteral("lines")).toArray()[2].toObject();
             EXPECT_EQ(str(line, "colour"), QStringLiteral("02"));
             EXPECT_EQ(str(line, "colourName"), QString::fromUtf8("黄"));
         }},
        {tool.SetVolume(5, TVoiceModule::E6),
         [&](const QJsonObject &s) {
             const QJsonObject v = s.value(QStringLiteral("volume")).toObject();
             // Level 5 for this voice module travels as byte 10 hex, which is 16; the state shows
             // both the raw byte and the level worked back from it.
             EXPECT_EQ(str(v, "byte"), QStringLiteral("10"));
             EXPECT_EQ(v.value(QStringLiteral("level")).toInt(), 5);
         }},
        {tool.Speak("请缴费"),
         [&](const QJsonObject &s) {
             EXPECT_EQ(str(s.value(QStringLiteral("tts")).toObject(), "text"),
                       QString::fromUtf8("请缴费"));
         }},
        {tool.PlayPhrases("0952"),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "phrases"), QStringLiteral("0952")); }},
        {tool.SetTime(sunday),
         [&](const QJsonObject &s) {
             EXPECT_EQ(str(s, "clock"), QStringLiteral("2021-05-16 09:05:07"));
             EXPECT_EQ(s.value(QStringLiteral("weekday")).toInt(), 0);
         }},
        {tool.SetLane(1),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "laneDirection"), QStringLiteral("02")); }},
        {tool.SetShowSpaces(1),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "showRemaining"), QStringLiteral("01")); }},
        {tool.SetField(1),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "field"), QStringLiteral("01")); }},
        {tool.SetSignalLamp(1),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "lamp"), QStringLiteral("01")); }},
        {tool.SetLineType(2),
         [&](const QJsonObject &s) { EXPECT_EQ(str(s, "lineType"), QStringLiteral("02")); }},
        {tool.SetFillLevel(50),
         [&](const QJsonObject &s) {
             const QJsonObject f = s.value(QStringLiteral("fillLamp")).toObject();
             EXPECT_EQ(str(f, "byte"), QStringLiteral("32"));
             EXPECT_EQ(f.value(QStringLiteral("level")).toInt(), 50);
         }},
        {tool.SetFillTime(18, 0, 6, 0),
         [&](const QJsonObject &s) {
             EXPECT_EQ(str(s.value(QStringLiteral("fillLamp")).toObject(), "times"),
                       QStringLiteral("12120606"));
         }},
        {tool.SetExpiryReminder(7),
         [&](const QJsonObject &s) {
             EXPECT_EQ(s.value(QStringLiteral("expiryDays")).toInt(), 7);
         }},
        {tool.ShowQrCode(1, "https://pay.example/点"),
         [&](const QJsonObject &s) {
             const QJsonObject qr = s.value(QStringLiteral("qr")).toObject();
             EXPECT_EQ(str(qr, "type"), QStringLiteral("01"));
             EXPECT_EQ(str(qr, "text"), QString::fromUtf8("https://pay.example/点"));
         }},
        {tool.Idle(),
         [&](const QJsonObject &s) { EXPECT_TRUE(s.value(QStringLiteral("idle")).toBool()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const auto out = Feed(c.frame);
        EXPECT_TRUE(out.changed);
        ASSERT_EQ(out.sends.size(), 1u);
        // The acknowledgement: control 40, same command and sequence, length 0000.
        const TFrameFields ack =
            TFrameCodec::ParseFrame(TFrameCodec::BytesToHex(out.sends[0].bytes));
        ASSERT_TRUE(ack.Ok()) << ack.why;
        EXPECT_EQ(ack.control, "40");
        // Positions in the hex text: 0 the head AA55, 4 the sequence, 6 the control, 8 the
        // command, 10 the length. In AA55018FFF0001003480AF the last four are 01, 8F, FF and 0001.
        EXPECT_EQ(ack.command, c.frame.substr(8, 2));
        EXPECT_EQ(ack.sequenceText, c.frame.substr(4, 2));
        EXPECT_EQ(ack.lengthText, "0000");
        EXPECT_EQ(out.sends[0].to.Text(), peer.Text());
        c.check(State());
    }
}

TEST_F(SimBoard, SearchAndHeartbeatAreAnswered)
{
    // The device search of the tool, sequence 1.
    auto out = Feed("AA55018FFF0001003480AF");
    const auto sent = Sent(out);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "AA550140FF00008C11AF");
    const TFrameFields info = TFrameCodec::ParseFrame(sent[1]);
    ASSERT_TRUE(info.Ok()) << info.why;
    EXPECT_EQ(info.command, "FF");
    // result, status, type 03, address, mask, gateway, MAC, port 5000, edition, lane state
    EXPECT_EQ(info.payload, "0000"
                            "03"
                            "0A090807"
                            "FFFFFF00"
                            "0A090801"
                            "024B51090807"
                            "1388"
                            "01"
                            "00000000");

    // Replies to the reply group, two ports above the searcher's.
    std::string error;
    // The default gave two datagrams, the acknowledgement and the information. With both, a copy
    // for the group follows the one for the searcher; with group, only the group copy follows the
    // acknowledgement.
    ASSERT_TRUE(board.Config().Set("searchreply", "both", &error));
    // The sequence goes up with each search, since an equal frame at the same instant would count
    // as a duplicate. The checksum stays 3480, so it does not cover the sequence byte.
    out = Feed("AA55028FFF0001003480AF");
    ASSERT_EQ(out.sends.size(), 3u);
    EXPECT_EQ(out.sends[1].to.Text(), peer.Text());
    EXPECT_EQ(out.sends[2].to.Text(), "224.211.6.28:11252");
    ASSERT_TRUE(board.Config().Set("searchreply", "group", &error));
    out = Feed("AA55038FFF0001003480AF");
    ASSERT_EQ(out.sends.size(), 2u);
    EXPECT_EQ(out.sends[1].to.address, "224.211.6.28");
    EXPECT_FALSE(board.Config().Set("searchreply", "anywhere", &error));

    out = Feed("AA550100FE00008C1BAF");
    ASSERT_EQ(Sent(out).size(), 1u);
    // A heartbeat comes back byte for byte, control 00 included, and no acknowledgement with
    // control 40 is sent beside it.
    EXPECT_EQ(Sent(out)[0], "AA550100FE00008C1BAF");
    EXPECT_EQ(State()[QStringLiteral("counters")].toObject()[QStringLiteral("heartbeats")].toInt(),
              1);
}

// A request is a duplicate when sequence and contents both match one the board still remembers.
// Repeating the acknowledgement helps a sender that lost the first; applying the request again
// could undo a newer one, as A would undo B here.
TEST_F(SimBoard, DuplicateRequestIsAcknowledgedAgainButNotApplied)
{
    TDisplayCommands tool;
    tool.Builder().SetNextSequence(0x21);
    const std::string first = tool.ShowText(1, TDisplayMode::Fixed, "A");
    Feed(first);
    tool.Builder().SetNextSequence(0x22);
    Feed(tool.ShowText(1, TDisplayMode::Fixed, "B"));
    // A resend of the first frame: acknowledged, but line 1 keeps "B".
    const auto again = Feed(first);
    ASSERT_EQ(Sent(again).size(), 1u);
    EXPECT_EQ(Sent(again)[0].substr(6, 4), "40D5");
    ASSERT_EQ(again.lines.size(), 1u);
    EXPECT_NE(again.lines[0].find("duplicate"), std::string::npos);
    EXPECT_EQ(State()[QStringLiteral("lines")].toArray()[0].toObject()[QStringLiteral("text")],
              QStringLiteral("B"));
    // The same sequence with other contents is a new request.
    tool.Builder().SetNextSequence(0x21);
    Feed(tool.ShowText(1, TDisplayMode::Fixed, "C"));
    EXPECT_EQ(State()[QStringLiteral("lines")].toArray()[0].toObject()[QStringLiteral("text")],
              QStringLiteral("C"));
    // After the memory of 10 s the first frame counts again.
    Feed(Bytes(first), false, Clock::time_point{} + std::chrono::hours(2));
    // This datagram came at two hours, the others at one: 3600 s lie between them, well over the
    // 10 s, so A is applied and replaces C.
    EXPECT_EQ(State()[QStringLiteral("lines")].toArray()[0].toObject()[QStringLiteral("text")],
              QStringLiteral("A"));
}

TEST_F(SimBoard, FaultsActOnDatagrams)
{
    TDisplayCommands tool;
    std::string error;

    // dropnext: the next request is lost (no ack, no change); heartbeats do not count.
    ASSERT_TRUE(board.Faults().Set("dropnext", "1", &error));
    EXPECT_EQ(Sent(Feed("AA550100FE00008C1BAF")).size(), 1u);
    auto out = Feed(tool.ShowText(1, TDisplayMode::Fixed, "X"));
    EXPECT_TRUE(out.sends.empty());
    // The count of 1 was used up by the request before, so this one gets through.
    EXPECT_EQ(Sent(Feed(tool.ShowText(1, TDisplayMode::Fixed, "X"))).size(), 1u);

    // duplicate + delay: every reply twice, later.
    ASSERT_TRUE(board.Faults().Set("duplicate", "on", &error));
    ASSERT_TRUE(board.Faults().Set("delay", "300", &error));
    out = Feed(tool.Idle());
    ASSERT_EQ(out.sends.size(), 2u);
    EXPECT_EQ(out.sends[0].bytes, out.sends[1].bytes);
    // The delay is handed over as a number with the send, so the test can check it without
    // waiting.
    EXPECT_EQ(out.sends[0].delayMs, 300);

    // corrupt: the reply's checksum no longer matches.
    ASSERT_TRUE(board.Faults().Set("clear", "", &error));
    // The clear before each group of checks matters: with duplicate still on, there would be two
    // sends here and not one.
    ASSERT_TRUE(board.Faults().Set("corrupt", "1", &error));
    out = Feed(tool.Idle());
    ASSERT_EQ(out.sends.size(), 1u);
    EXPECT_EQ(TFrameCodec::ParseFrame(TFrameCodec::BytesToHex(out.sends[0].bytes)).check,
              TFrameCheck::BadChecksum);

    // silent: heard (a line) but nothing answered and nothing changed.
    ASSERT_TRUE(board.Faults().Set("clear", "", &error));
    ASSERT_TRUE(board.Faults().Set("silent", "on", &error));
    out = Feed(tool.ShowText(1, TDisplayMode::Fixed, "quiet"));
    EXPECT_TRUE(out.sends.empty());
    EXPECT_EQ(out.lines.size(), 1u);
    EXPECT_NE(State()[QStringLiteral("lines")].toArray()[0].toObject()[QStringLiteral("text")],
              QStringLiteral("quiet"));

    // drop 1: everything lost.
    ASSERT_TRUE(board.Faults().Set("clear", "", &error));
    ASSERT_TRUE(board.Faults().Set("drop", "1", &error));
    EXPECT_TRUE(Feed("AA550100FE00008C1BAF").sends.empty());

    // drop takes a probability: 1 loses everything, heartbeats included, and 2 is out of range.
    EXPECT_FALSE(board.Faults().Set("drop", "2", &error));
    EXPECT_FALSE(board.Faults().Set("nonsense", "1", &error));
}

TEST_F(SimBoard, GroupAcknowledgementsConcernOnlyTheWaitingBoard)
{
    // SendQr takes no address. The board sends to the peer it last heard from, so some datagram
    // must come in first.
    Feed("AA550100FE00008C1BAF"); // the peer talks first
    TSimBoard::TOutcome out;
    std::string error;
    // SendQr takes the text as raw bytes: P, A, Y, the dash and 1 are 50 41 59 2D 31, the payload
    // expected below.
    std::vector<uint8_t> qr;
    for (char c : std::string("PAY-1"))
        qr.push_back(static_cast<uint8_t>(c));
    ASSERT_TRUE(board.SendQr(qr, Clock::time_point{} + std::chrono::hours(1), &out, &error));
    const TFrameFields sent = TFrameCodec::ParseFrame(Sent(out)[0]);
    ASSERT_TRUE(sent.Ok());
    EXPECT_EQ(sent.control, "80");
    EXPECT_EQ(sent.command, "52");
    EXPECT_EQ(sent.payload, "5041592D31");

    // An acknowledgement of something else on the group: not for this board, no line.
    const std::string other = TFrameBuilder::FrameText(0x77, "40", "52", "");
    EXPECT_TRUE(Feed(Bytes(other), true).lines.empty());
    // The acknowledgement of our QR frame through the group.
    const std::string ours = TFrameBuilder::FrameText(sent.sequence, "40", "52", "");
    const auto acked = Feed(Bytes(ours), true);
    ASSERT_EQ(acked.lines.size(), 1u);
    const QJsonObject last = State()[QStringLiteral("lastAck")].toObject();
    EXPECT_EQ(last[QStringLiteral("via")], QStringLiteral("group"));
    EXPECT_EQ(last[QStringLiteral("command")], QStringLiteral("52"));
    EXPECT_TRUE(last[QStringLiteral("waited")].toBool());
}

TEST_F(SimBoard, CardDownloadConversation)
{
    // A record is 16 bytes: the plate, filled up with FF to 10 bytes, then start and end date with
    // one byte each for year, month and day. 150512 is 21, 5, 18, so 2021-05-18; 1E0C1F is 30, 12,
    // 31, so 2030-12-31.
    auto card = [](const std::string &plateHex) {
        std::string number = plateHex;
        while (number.size() < 20)
            number += "FF";
        return number + "150512" + "1E0C1F";
    };
    // Builds a data packet: sub-command 01, the count as one hex byte, then the records, so ten
    // cards begin with 010A. Overlapping ranges name the same cards.
    auto data = [&](int from, int count) {
        std::string records;
        for (int i = 0; i < count; ++i) {
            char plate[16];
            // For number 7 the buffer holds 1241000007. The loop below skips the first four
            // characters, which are hex already, and turns the six digits into their ASCII codes,
            // 303030303037.
            std::snprintf(plate, sizeof(plate), "1241%06d", from + i); // 粤A + digits
            std::string hex;
            for (const char *p = plate + 4; *p; ++p)
                hex += TFrameCodec::BytesToHex(p, 1);
            records += card("1241" + hex);
        }
        char head[8];
        std::snprintf(head, sizeof(head), "01%02X", count);
        return std::string(head) + records;
    };
    // For packets that must draw a reply: it demands two sends and parses the last one.
    auto reply = [&](const TSimBoard::TOutcome &out) {
        EXPECT_EQ(out.sends.size(), 2u); // acknowledgement, then the reply
        return TFrameCodec::ParseFrame(Sent(out).back());
    };

    TFrameBuilder tool;
    TFrameFields r = reply(Feed(tool.BuildCommandFrame("80", "D8", "00")));
    EXPECT_EQ(r.command, "D8");
    // The reply repeats the sub-command and adds a second byte: 00 00 here, and 01 00 below for a
    // data packet stored in full.
    EXPECT_EQ(r.payload, "0000");

    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(0, 10))));
    EXPECT_EQ(r.payload, "0100");
    EXPECT_EQ(board.CardCount(), 10);
    const QJsonObject first =
        State()[QStringLiteral("cards")].toObject()[QStringLiteral("list")].toArray()[0].toObject();
    EXPECT_EQ(first[QStringLiteral("plate")], QString::fromUtf8("粤A000000"));
    EXPECT_EQ(first[QStringLiteral("start")], QStringLiteral("2021-05-18"));
    EXPECT_EQ(first[QStringLiteral("end")], QStringLiteral("2030-12-31"));

    // Capacity 12: of the next five, two fit; the reply lists every card with its status,
    // 02 for "store full".
    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(10, 5))));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.payload.substr(0, 4), "0105");
    // The head takes 4 digits and each card 22: 10 bytes of plate and one of status. The status of
    // card i starts at 4 + 22 * i + 20, so at 46 for the second card.
    ASSERT_EQ(r.payload.size(), 4u + 5 * 22);
    const std::string statuses = [&] {
        std::string s;
        for (int i = 0; i < 5; ++i)
            s += r.payload.substr(4 + i * 22 + 20, 2);
        return s;
    }();
    // Ten cards were stored before, so numbers 10 and 11 take the last two places and 12 to 14 get
    // 02. The cards that fit stay stored although the packet was partly refused.
    EXPECT_EQ(statuses, "0000020202");
    EXPECT_EQ(board.CardCount(), 12);

    // A card already stored is updated in place, even when the store is full.
    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(0, 1))));
    EXPECT_EQ(r.payload, "0100");
    EXPECT_EQ(board.CardCount(), 12);

    // Deleting forgets every card: the same cards are stored again, once each.
    EXPECT_EQ(reply(Feed(tool.BuildCommandFrame("80", "D8", "03"))).payload, "0301");
    EXPECT_EQ(board.CardCount(), 0);
    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(0, 2))));
    // Cards 0 and 1, then 1 and 2: card 1 comes twice and is stored once, which leaves three.
    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(1, 2))));
    EXPECT_EQ(r.payload, "0100");
    EXPECT_EQ(board.CardCount(), 3);

    r = reply(Feed(tool.BuildCommandFrame("80", "D8", "02")));
    EXPECT_EQ(r.payload, "0200");
    EXPECT_EQ(State()[QStringLiteral("cards")].toObject()[QStringLiteral("download")],
              QStringLiteral("complete"));

    // The storefull fault refuses everything.
    std::string error;
    // Card 0 is in the store by now and could pass as an update; after clearing it is a new card,
    // which the fault must refuse.
    board.ClearCards();
    ASSERT_TRUE(board.Faults().Set("storefull", "on", &error));
    r = reply(Feed(tool.BuildCommandFrame("80", "D8", data(0, 1))));
    EXPECT_EQ(r.payload.substr(0, 4), "0101");
    EXPECT_EQ(r.payload.substr(24, 2), "02");
    EXPECT_EQ(board.CardCount(), 0);

    // A data packet whose length does not match its count is acknowledged but not answered.
    const auto bad = Feed(tool.BuildCommandFrame("80", "D8", "0102" + card("41")));
    EXPECT_EQ(bad.sends.size(), 1u);
}

TEST_F(SimBoard, BadDatagramsNeverBreakIt)
{
    const std::string good = TFrameBuilder::FrameText(5, "80", "D6", "");
    std::string badCrc = good;
    // The fourth digit from the end belongs to the checksum, which stands before the tail AF.
    // Choosing between 0 and 1 makes sure that the digit really changes.
    badCrc[badCrc.size() - 4] = badCrc[badCrc.size() - 4] == '0' ? '1' : '0';
    std::string badTail = good;
    badTail[badTail.size() - 1] = '0';
    const std::string nonGbk = TFrameBuilder::FrameText(6, "80", "D5", "4125FFFE80");
    const std::string longLength = "AA550580D5FFFF00";

    struct Case
    {
        const char *what;
        std::vector<uint8_t> datagram;
        size_t acks;
    };
    // In a run of AA no 55 ever follows, so there is no frame head to find in the 65000 bytes.
    std::vector<uint8_t> huge(65000, 0xAA);
    // The stray AA 13 starts like a head and then breaks off; the search must go on past it to
    // reach the real frame.
    std::vector<uint8_t> noiseAndFrame = {0x00, 0xAA, 0x13};
    for (uint8_t b : Bytes(good))
        noiseAndFrame.push_back(b);
    // Sequence 5 was already answered in the noise case, so it is a duplicate here. Duplicates are
    // acknowledged too, so two sends are still right.
    std::vector<uint8_t> twoFrames = Bytes(good);
    for (uint8_t b : Bytes(TFrameBuilder::FrameText(7, "80", "D6", "")))
        twoFrames.push_back(b);
    const Case cases[] = {
        {"empty", {}, 0},
        {"one byte", {0xAA}, 0},
        {"head only", {0xAA, 0x55}, 0},
        {"truncated", Bytes(longLength), 0},
        {"wrong checksum", Bytes(badCrc), 0},
        {"wrong tail", Bytes(badTail), 0},
        {"huge", huge, 0},
        {"noise before a frame", noiseAndFrame, 1},
        {"two frames", twoFrames, 2},
        {"text that is not GBK", Bytes(nonGbk), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = Feed(c.datagram);
        EXPECT_EQ(out.sends.size(), c.acks);
        // Even a datagram that gets no answer, the empty one included, must leave a log line.
        EXPECT_FALSE(out.lines.empty());
    }
    // The text that is not GBK is kept as bytes and shown with replacement characters.
    const QJsonObject line = State()[QStringLiteral("lines")].toArray()[0].toObject();
    EXPECT_EQ(line[QStringLiteral("hex")], QStringLiteral("FFFE80"));
    EXPECT_TRUE(line[QStringLiteral("text")].toString().contains(QChar(0xFFFD)));
    // Of all the cases only the wrong checksum counts here; the truncated frame, the wrong tail
    // and the noise do not.
    EXPECT_EQ(State()[QStringLiteral("counters")].toObject()[QStringLiteral("crcErrors")].toInt(),
              1);
}

} // namespace
