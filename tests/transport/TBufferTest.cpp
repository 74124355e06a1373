#include "TransportTestKit.h"

#include "transport/TBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kqtest::FrameOf;

// Heartbeat reply, a request with a payload, and a reply with a long payload (300 bytes).
const QString A = FrameOf(QStringLiteral("00FE0000"), 1);
const QString B = FrameOf(QStringLiteral("80100001FF"), 0x1A);
const QString Long = FrameOf(QStringLiteral("00FF012C") + QString(600, QLatin1Char('7')), 3);

std::vector<QString> Cut(TBuffer &buffer, const std::vector<QString> &chunks)
{
    for (const QString &chunk : chunks)
        buffer.Process(chunk);
    std::vector<QString> frames;
    while (buffer.HasFrames())
        frames.push_back(buffer.TakeFrame());
    return frames;
}

struct Case
{
    const char *name;
    std::vector<QString> chunks;
    std::vector<QString> frames;
};

class TBufferCases : public ::testing::TestWithParam<Case>
{};

TEST_P(TBufferCases, CutsFrames)
{
    TBuffer buffer(QStringLiteral("10.0.0.9"));
    EXPECT_EQ(Cut(buffer, GetParam().chunks), GetParam().frames);
}

QString BadTail(QString frame)
{
    frame.replace(frame.size() - 2, 2, QStringLiteral("AE"));
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Reassembly, TBufferCases,
    ::testing::Values(
        Case{"one", {A}, {A}},
        Case{"two_in_one_datagram", {A + B}, {A, B}},
        Case{"noise_before", {QStringLiteral("0102A5") + B}, {B}},
        // "AA55" between the two digits of a byte is a head too.
        Case{"head_mid_byte", {QStringLiteral("1") + B + QStringLiteral("0")}, {B}},
        Case{"stray_aa_then_55", {QStringLiteral("77AA"), B.mid(2)}, {B}},
        // A stray "AA" at the end of a datagram does not eat the next frame's head.
        Case{"stray_aa_then_frame", {QStringLiteral("77AA"), B}, {B}},
        Case{"stray_aa_inside", {QStringLiteral("AA12") + A}, {A}},
        Case{"wrong_tail_then_frame", {BadTail(B) + A}, {A}},
        // The broken frame's length swallows the next frame; it is found again after it.
        Case{"wrong_tail_swallows", {QStringLiteral("AA55018010000A") + A + QStringLiteral("123400")}, {A}},
        Case{"wrong_tail_swallows_across_datagrams",
             {QStringLiteral("AA55018010000A"), A, QStringLiteral("123400")},
             {A}},
        Case{"lower_case", {B.toLower()}, {B}},
        Case{"long_payload", {Long}, {Long}},
        Case{"long_payload_in_pieces", {Long.left(700), Long.mid(700, 1), Long.mid(701)}, {Long}},
        // Longer than a device may send (1014-byte payload is the most): dropped, next kept.
        Case{"over_limit", {QStringLiteral("AA55018000FFFF") + A}, {A}},
        Case{"length_not_hex", {QStringLiteral("AA550180000G00") + A}, {A}},
        Case{"noise_only", {QStringLiteral("0102030405A"), QStringLiteral("A")}, {}},
        // A frame cut short (its header announces 256 bytes that never come) does not hide
        // the whole frames behind it, in the same datagram or in later ones.
        Case{"cut_short_then_frames", {QStringLiteral("AA550100520100AB"), A, B}, {A, B}},
        Case{"cut_short_in_one", {QStringLiteral("AA550100520100AB") + A + B}, {A, B}}),
    [](const ::testing::TestParamInfo<Case> &c) { return std::string(c.param.name); });

// Every split point of every frame of a stream, at every character position (not only byte
// boundaries), gives the same frames.
TEST(TBuffer, SplitAnywhere)
{
    const QString stream = A + B + Long;
    for (qsizetype at = 1; at < stream.size(); ++at) {
        TBuffer buffer;
        const auto frames = Cut(buffer, {stream.left(at), stream.mid(at)});
        ASSERT_EQ(frames, (std::vector<QString>{A, B, Long})) << "split at " << at;
        EXPECT_EQ(Cut(buffer, {A}), std::vector<QString>{A}) << "left over at " << at;
    }
}

TEST(TBuffer, WrongChecksumIsLoggedAndNotHandedOut)
{
    kqtest::TLogCapture log;
    QString broken = B;
    broken.replace(B.size() - 6, 4, QStringLiteral("0000"));
    TBuffer buffer;
    EXPECT_EQ(Cut(buffer, {broken + A}), (std::vector<QString>{QString(), A}));
    EXPECT_EQ(log.Count(QStringLiteral("Received Frame with CRC Error : ") + broken), 1);
}

TEST(TBuffer, PartialFrameWaitsForMore)
{
    TBuffer buffer;
    buffer.Process(B.left(10));
    EXPECT_FALSE(buffer.HasFrames());
    buffer.Process(B.mid(10));
    EXPECT_EQ(buffer.TakeFrame(), B);
}

} // namespace
