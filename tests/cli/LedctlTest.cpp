// Runs the built ledctl on tables of cases: output, exit status, and the one-line errors.
#include "protocol/TCommandValues.h"
#include "protocol/TFrameCodec.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts ledctl with many argument lists and compares its output, error text and exit status with
// expected values. The helpers here turn an argument list into a TRun, split printed text into
// lines, and reduce a frame line to its command and payload; the table tests loop over their cases
// with them. Later tests call the kqtest runner directly, which also takes an environment or the
// path of another program. The tables rest on three statuses: 0 for success, 1 for a frame that
// fails a check or a device command without its module, 2 for bad input. Only the change log test
// carries state from one run to the next, in a file in a temporary folder.
struct TRun
{
    // Stays -1 until a run fills it, a value that none of the expected statuses 0, 1 and 2 can
    // match.
    int rc = -1;
    std::string out;
    std::string err;
};

// Arguments go in as UTF-8 and both outputs come back as UTF-8, so Chinese text in the tables
// compares byte for byte. An argument byte that is not valid UTF-8 becomes a replacement character
// in QString before ledctl sees it.
TRun Ledctl(const std::vector<std::string> &args)
{
    QStringList list;
    for (const auto &a : args)
        list << QString::fromStdString(a);
    const kqtest::TProgramRun run = kqtest::RunLedctl(list);
    return {run.rc, run.out.toStdString(), run.err.toStdString()};
}

// Rebuilds the command line for failure messages. Arguments over 40 bytes are cut, because
// BadInput passes some of about 2000 characters.
std::string Join(const std::vector<std::string> &args)
{
    std::string s = "ledctl";
    for (const auto &a : args)
        s += " " + (a.size() > 40 ? a.substr(0, 40) + "..." : a);
    return s;
}

// A final newline adds no empty line, so "a\nb\n" gives two entries, while an empty line in the
// middle is kept. Empty text gives an empty list.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        // For a last line without a newline, nl is npos; the count is then huge and substr stops
        // at the end of the text.
        lines.push_back(text.substr(start, nl - start));
        // Needed before the step below: npos + 1 wraps to 0, and the loop would start again from
        // the beginning for ever.
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// "CMD PAYLOAD" of a frame line that passes the receive checks; sequence checked too.
std::string Summary(const std::string &frame, int sequence)
{
    // The checks are EXPECTs, so a bad frame is reported and the function still returns a text for
    // the caller to compare. An empty payload leaves the space in place, which is why tables hold
    // entries such as "D6 ".
    const auto f = TFrameCodec::ParseFrame(frame);
    EXPECT_TRUE(f.Ok()) << frame << ": " << f.why;
    EXPECT_EQ(f.sequence, sequence) << frame;
    return f.command + " " + f.payload;
}

} // namespace

// Commands whose output is given exactly.
TEST(LedctlTest, ExactOutput)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string out;
    };
    // The crc of 80 02 00 01 00 is 9203, the same value as in the frame with sequence 01, so the
    // checksum covers control to payload and not the sequence. Sequences 02 and FF likewise both
    // give 0E04 for D6. The heartbeat keeps sequence 01 even with --seq 9. A plate fills ten
    // bytes, padded with FF. A date is year minus 2000, month and day: 2021-05-18 gives 15 05 12.
    // The date 1899-12-30 is accepted outside the usual years and gets year byte 00.
    const Case cases[] = {
        {{"crc", "00FE0000"}, "8C1B\n"},
        {{"crc", "80 02 00 01 00"}, "9203\n"},
        {{"crc", "00fe0000"}, "8C1B\n"},
        {{"frame", "80", "02", "00"}, "AA550180020001009203AF\n"},
        {{"frame", "--seq", "2", "80", "D6"}, "AA550280D600000E04AF\n"},
        {{"frame", "00", "FE"}, "AA550100FE00008C1BAF\n"},
        {{"frame", "80", "d6", "--seq=0xff"}, "AA55FF80D600000E04AF\n"},
        {{"display", "info"}, "AA550180020001009203AF\n"},
        {{"display", "--seq", "2", "idle"}, "AA550280D600000E04AF\n"},
        {{"adv", "heartbeat"}, "AA550100FE00008C1BAF\n"},
        {{"adv", "--seq", "9", "heartbeat"}, "AA550100FE00008C1BAF\n"},
        {{"voice", "欢迎光临,一路顺风"}, "0102\n"},
        {{"voice", "n112.5,元"}, "4E284F27522B\n"},
        {{"voice", "n2京a123"}, "57334E4F50\n"},
        {{"plate", "京A12345"}, "00413132333435FFFFFF\n"},
        {{"plate", "粤Z1234港"}, "125A313233341FFFFFFF\n"},
        {{"date", "2021-05-18"}, "150512\n"},
        {{"date", "1899-12-30"}, "000C1E\n"},
    };
    for (const auto &c : cases) {
        // A fresh process for every case, so no case can depend on the one before it.
        const auto r = Ledctl(c.args);
        EXPECT_EQ(r.rc, 0) << Join(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << Join(c.args);
        EXPECT_EQ(r.err, "") << Join(c.args);
    }
}

// Catalogue commands: each printed frame passes the checks and carries command and payload.
TEST(LedctlTest, CatalogueFrames)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> frames; // "CMD PAYLOAD" per line
        // Sequence of the first printed frame; 1 is what ledctl uses without --seq. Further frames
        // of the same command count up from it.
        int firstSequence = 1;
    };
    const Case cases[] = {
        {{"display", "text", "1", "fixed", "欢迎光临"}, {"D5 4125BBB6D3ADB9E2C1D9"}},
        {{"display", "text", "4", "temp", "A"}, {"D5 445241"}},
        {{"display", "text", "2", "ad", ""}, {"D5 4251"}},
        {{"display", "color", "1", "白", "--screen", "full"}, {"D2 0CFF"}},
        {{"display", "color", "4", "yellow", "--screen", "tri"}, {"D2 0F02"}},
        {{"display", "color", "2", "绿"}, {"D2 0D01"}},
        {{"display", "tts", "AB"}, {"D3 4142"}},
        {{"display", "volume", "5"},
         {"D2 0210", "D3 " + TCommandValues::TextBytes("设置音量成功音量,5"), "DA 0952"}},
        {{"display", "--seq", "255", "volume", "5", "--module", "C4"},
         {"D2 0205", "D3 " + TCommandValues::TextBytes("设置音量成功音量,5"), "DA 0952"},
         255},
        {{"display", "voice", "欢迎光临,一路顺风"}, {"DA 0102"}},
        {{"display", "voice", "你好"}, {"DA "}},
        {{"display", "time", "2021-05-16", "09:05:07"}, {"D4 07050910050015"}},
        {{"display", "time", "2021-05-16 09:05:07"}, {"D4 07050910050015"}},
        {{"display", "lamp", "red"}, {"D7 01"}},
        {{"display", "qr", "01", "hi"}, {"DB 016869"}},
        {{"display", "lines", "vertical"}, {"D2 1002"}},
        {{"display", "screen", "tri"}, {"D2 2501"}},
        {{"display", "lane", "exit"}, {"D2 0902"}},
        {{"display", "spaces", "hide"}, {"D2 0B00"}},
        {{"display", "field", "outer"}, {"D2 1201"}},
        {{"display", "expiry", "7"}, {"D2 0A07"}},
        {{"display", "fill-level", "50"}, {"D2 2B32"}},
        {{"display", "fill-level", "0"}, {"D2 2B64"}},
        {{"display", "fill-time", "18:00", "06:30"}, {"D2 2C12120606"}},
        {{"display", "fill-time", "7:05:30", "23:59"}, {"D2 2C07071717"}},
        {{"display", "--seq", "255", "lamp", "green"}, {"D7 00"}, 255},
        {{"adv", "info"}, {"02 00"}},
        {{"adv", "volume", "5"}, {"D2 0210"}},
        {{"adv", "color", "2", "紫"}, {"D2 0D06"}},
        {{"adv", "tts", "A"}, {"D3 41"}},
        {{"adv", "time", "2021-05-16 09:05:07"}, {"D4 07050910050015"}},
        {{"adv", "text", "2", "temp", "A"}, {"D5 425241"}},
        {{"adv", "text", "1", "ad", "A"}, {"D5 415141"}},
        {{"adv", "idle"}, {"D6 "}},
        {{"adv", "qr", "ab"}, {"DB 6162"}},
        {{"adv", "video"}, {"DC "}},
    };
    for (const auto &c : cases) {
        const auto r = Ledctl(c.args);
        // Fatal, unlike the checks in Summary: without a successful run there are no frame lines
        // worth comparing, and the whole test ends here.
        ASSERT_EQ(r.rc, 0) << Join(c.args) << ": " << r.err;
        const auto lines = Lines(r.out);
        // Must hold before the loop, which uses the same index for the printed lines and the
        // expected frames.
        ASSERT_EQ(lines.size(), c.frames.size()) << Join(c.args) << ":\n" << r.out;
        // The sequence is one byte and wraps: the volume case starting at 255 must print frames
        // numbered 255, 0 and 1.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(Summary(lines[i], (c.firstSequence + static_cast<int>(i)) % 256), c.frames[i])
                << Join(c.args);
    }
}

// The clock's value cannot be known in advance, so only the command and the payload length of
// seven bytes are checked. CatalogueFrames covers the byte order with a fixed time.
TEST(LedctlTest, TimeDefaultsToNow)
{
    const auto r = Ledctl({"display", "time"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The at() call throws when nothing was printed, which gtest reports as a failure, where []
    // would read past the end.
    const auto f = TFrameCodec::ParseFrame(Lines(r.out).at(0));
    EXPECT_TRUE(f.Ok());
    EXPECT_EQ(f.command, "D4");
    EXPECT_EQ(f.length, 7u);
}

TEST(LedctlTest, Decode)
{
    // Spaces between digits and lower case hex are accepted; the fields below come out in upper
    // case without the spaces.
    auto r = Ledctl({"decode", "aa55 01 80 02 0001 00 9203 af"});
    EXPECT_EQ(r.rc, 0) << r.err;
    const std::string want = "sequence: 01 (1)\n"
                             "control: 80\n"
                             "control bits: 10000000\n"
                             "ack requested: yes\n"
                             "acknowledgement: no\n"
                             "command: 02\n"
                             "length: 0001 (1 byte)\n"
                             "payload: 00\n"
                             "sub-command: 00\n"
                             "checksum: 9203\n"
                             "checksum computed: 9203\n"
                             "checksum ok: yes\n"
                             "tail: AF\n"
                             "ok: yes\n";
    EXPECT_EQ(r.out, want);

    // A frame without payload keeps its payload and sub_command keys, with empty strings. Byte
    // values are JSON strings in hex, while sequence and length are plain numbers.
    r = Ledctl({"decode", "--json", "AA550100FE00008C1BAF"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "{\"sequence\":1,\"control\":\"00\",\"control_bits\":\"00000000\","
                     "\"ack_requested\":false,\"acknowledgement\":false,\"command\":\"FE\","
                     "\"length\":0,\"payload\":\"\",\"sub_command\":\"\",\"checksum\":\"8C1B\","
                     "\"checksum_computed\":\"8C1B\",\"checksum_ok\":true,\"tail\":\"AF\","
                     "\"ok\":true}\n");

    // A text payload is shown in UTF-8; JSON escapes what it must.
    r = Ledctl({"decode", "--json", "AA550180D300022241" + std::string("0000") + "AF"});
    // Payload bytes 22 41 are the characters "A with a leading quote, which JSON must write as \".
    // Only the text is checked here, not the exit status.
    EXPECT_NE(r.out.find("\"payload_text\":\"\\\"A\""), std::string::npos) << r.out;
    r = Ledctl({"display", "tts", "欢迎"});
    // Feeds the printed frame back in, so the text goes from UTF-8 to GBK and back and must come
    // out unchanged.
    r = Ledctl({"decode", Lines(r.out).at(0)});
    EXPECT_NE(r.out.find("payload text: 欢迎\n"), std::string::npos) << r.out;

    // Read but failing a check: fields printed, exit status 1.
    r = Ledctl({"decode", "AA550180020001009204AF"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("checksum ok: no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("checksum computed: 9203\n"), std::string::npos);
    // Here the checksum is right and only the tail differs, AE for AF, so the tail alone must turn
    // ok to false.
    r = Ledctl({"decode", "--json", "AA550180020001009203AE"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("\"tail\":\"AE\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
}

// Bad input: one clear line on stderr, nothing on stdout, exit status 2.
TEST(LedctlTest, BadInput)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string errPart; // must occur in the error line
    };
    // 1025 bytes, one above the limit. The count of digits is even, so the error about an odd
    // number cannot come first.
    const std::string longHex(2 * 1025, 'A');
    // The frame adds ten bytes to the payload: two of header, one each for sequence, control and
    // command, two of length, two of checksum and one of tail. 1015 + 10 is one more than the
    // limit of 1024.
    const std::string longPayload(2 * 1015, '0'); // frame of 1025 bytes
    std::string longText;
    for (int i = 0; i < 600; ++i)
        longText += "京"; // 1200 GBK bytes
    // A frame whose length field disagrees with its bytes, such as length 2 with one payload byte,
    // cannot be read and gives status 2, while the wrong checksum in the Decode test gives 1. Text
    // that GBK cannot hold is an error even for voice, where an unknown phrase is not. Hex errors
    // quote only the offending pair, so "AA\x1B5" reports '\x1B5'. That literal is written in two
    // pieces because a C++ hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {{}, "missing command"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"crc"}, "missing HEX"},
        {{"crc", "ABC"}, "odd number"},
        {{"crc", "ZZ"}, "'ZZ'"},
        {{"crc", longHex}, "more than 1024"},
        {{"crc", "00", "11"}, "unexpected argument '11'"},
        {{"frame", "8", "02"}, "CONTROL"},
        {{"frame", "80", "0202"}, "COMMAND must be one byte"},
        {{"frame", "80", "D3", longPayload}, "more than 1024"},
        {{"frame", "--seq", "256", "80", "D6"}, "sequence number 256 is outside 0 to 255"},
        {{"frame", "--seq", "x", "80", "D6"}, "not a whole number"},
        {{"frame", "--seq"}, "needs a value"},
        {{"frame", "--bogus", "80", "D6"}, "unknown option --bogus"},
        {{"display"}, "missing COMMAND"},
        {{"display", "bogus"}, "unknown command 'bogus'"},
        {{"display", "text", "5", "fixed", "A"}, "LINE 5 is outside 1 to 4"},
        {{"display", "text", "1", "bold", "A"}, "mode 'bold' is not one of fixed|temp|ad"},
        {{"display", "text", "1", "fixed"}, "missing TEXT"},
        {{"display", "text", "1", "fixed", longText}, "more than 1024"},
        {{"display", "tts", "\xF0\x9F\x98\x80"}, "GBK"},
        {{"display", "voice", "\xF0\x9F\x98\x80"}, "GBK"},
        {{"display", "color", "1", "白"}, "not in the list 红,绿,黄"},
        {{"display", "color", "1", "红", "--screen", "rgb"}, "screen type 'rgb'"},
        {{"display", "volume", "10"}, "LEVEL 10 is outside 0 to 9"},
        {{"display", "volume", "5", "--module", "X1"}, "voice module 'X1'"},
        {{"display", "lamp", "blue"}, "lamp 'blue'"},
        {{"display", "expiry", "101"}, "DAYS 101 is outside 0 to 100"},
        {{"display", "expiry", "99999999999"}, "DAYS 99999999999 is outside 0 to 100"},
        {{"display", "fill-level", "-10"}, "outside 0 to 50"},
        {{"display", "fill-time", "25:00", "06:00"}, "time '25:00' is not HH:MM"},
        {{"display", "fill-time", "18:00x", "06:00"}, "time '18:00x' is not HH:MM"},
        {{"display", "fill-time", "18:+5", "06:00"}, "time '18:+5' is not HH:MM"},
        {{"display", "time", "2021-05-16", "09:05:07x"}, "is not YYYY-MM-DD HH:MM:SS"},
        {{"display", "time", "2021-05-16"}, "is not YYYY-MM-DD HH:MM:SS"},
        {{"date", " 2021-05-18"}, "is not YYYY-MM-DD"},
        {{"date", "2021-05-18x"}, "is not YYYY-MM-DD"},
        {{"display", "time", "2021-02-30", "10:00:00"}, "not a valid date"},
        {{"display", "time", "yesterday"}, "is not YYYY-MM-DD HH:MM:SS"},
        {{"display", "qr", "02", "x"}, "QR type '02'"},
        {{"display", "idle", "now"}, "unexpected argument 'now'"},
        {{"adv", "color", "3", "红"}, "LINE 3 is outside 1 to 2"},
        {{"adv", "color", "1", "白"}, "not in the list"},
        {{"adv", "text", "1", "fixed", "A"}, "mode 'fixed'"},
        {{"voice"}, "missing TEXT"},
        {{"voice", "\xF0\x9F\x98\x80"}, "GBK"},
        {{"plate", "京A123456789"}, "more than 10"},
        {{"plate", ""}, "PLATE is empty"},
        {{"date", "2021-02-30"}, "not a valid date"},
        {{"date", "2100-01-01"}, "year 2100 is outside 2000 to 2099"},
        {{"date", "18.05.2021"}, "is not YYYY-MM-DD"},
        {{"decode", "AA55018"}, "odd number"},
        {{"decode", "AA5501"}, "cannot be read"},
        {{"decode", "BB550180020001009203AF"}, "cannot be read"},
        {{"decode", "AA550180020002009203AF"}, "cannot be read"},
        // Control bytes of the arguments are shown escaped, never passed to the terminal.
        {{"decode", "AA\x1B" "5"}, "'\\x1B5'"},
        {{"bogus\x1B[2J\r"}, "unknown command 'bogus\\x1B[2J\\r'"},
        {{"crc", "Z\xC2\x9B\xFF"}, "'Z\\xC2'"},
    };
    for (const auto &c : cases) {
        const auto r = Ledctl(c.args);
        EXPECT_EQ(r.rc, 2) << Join(c.args);
        EXPECT_EQ(r.out, "") << Join(c.args);
        const auto lines = Lines(r.err);
        // Guards the use of lines[0] below, and also proves that a long or odd argument does not
        // spread the message over several lines.
        ASSERT_EQ(lines.size(), 1u) << Join(c.args) << ": " << r.err;
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(lines[0].rfind("ledctl: ", 0), 0u) << r.err;
        // The byte must be unsigned: where char is signed, the UTF-8 bytes of Chinese text in a
        // message would be negative and fail the comparison with 0x20. The newline is already
        // removed by Lines.
        for (const unsigned char byte : lines[0])
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << Join(c.args) << ": " << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << Join(c.args) << ": " << r.err;
    }
}

// A request for help wins over missing arguments: "display text --help" succeeds although LINE,
// mode and TEXT are absent. It is also honoured after an option and its value, as in "display
// --seq 3 volume -h".
TEST(LedctlTest, HelpOnEveryLevel)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"crc", "--help"},
        {"frame", "--help"},
        {"decode", "--help"},
        {"display", "--help"},
        {"display", "text", "--help"},
        {"display", "--seq", "3", "volume", "-h"},
        {"adv", "--help"},
        {"adv", "qr", "--help"},
        {"voice", "--help"},
        {"plate", "-h"},
        {"date", "--help"},
    };
    for (const auto &args : cases) {
        const auto r = Ledctl(args);
        EXPECT_EQ(r.rc, 0) << Join(args) << ": " << r.err;
        EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << Join(args) << ":\n" << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Every command of the top level has help of its own.
    const auto top = Ledctl({"--help"});
    // The two spaces before and the one after tie the match to an entry of the command list, so
    // that "crc" inside a longer word does not count.
    for (const char *word : {"crc", "frame", "display", "adv", "decode", "voice", "plate", "date"})
        EXPECT_NE(top.out.find(std::string("  ") + word + " "), std::string::npos) << word;
    EXPECT_NE(Ledctl({"display", "text", "--help"}).out.find("text LINE fixed|temp|ad TEXT"),
              std::string::npos);
}

TEST(Ledctl, OperationsThatChangeADeviceAlsoGoToItsOwnChangeLog)
{
    // The log is written under KQ_DATA_DIR, so pointing that at a temporary folder keeps these
    // runs out of the user's own change log. The folder is removed when the test ends.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KQ_DATA_DIR"), dir.path());
    struct TCase
    {
        QStringList args;
        // Compared as a prefix, so the whitelist case can stop before its status number. An
        // argument with a space appears in quotes in the log.
        const char *logged; // the line's text after the time stamp; nullptr: no line
    };
    const auto S = [](const char *t) { return QString::fromUtf8(t); };
    // The order matters little, but the runs share one log, which only grows. Help, offline work
    // and reading plates leave no line, while a change command is logged even when its arguments
    // are refused.
    const TCase cases[] = {
        {{S("crc"), S("00")}, nullptr},
        {{S("send"), S("--help")}, nullptr},
        {{S("send"), S("--ip")}, "ledctl send --ip  -> status 2 (bad input)"},
        {{S("whitelist"), S("--ip"), S("127.0.0.1"), S("/no such file.xls")},
         "ledctl whitelist --ip 127.0.0.1 \"/no such file.xls\"  -> status "},
        {{S("camera"), S("send485")}, "ledctl camera send485  -> status 2 (bad input)"},
        {{S("camera"), S("plates")}, nullptr},
    };
    const QString logPath = dir.filePath(QStringLiteral("changes.log"));
    // Number of lines expected in the log so far, raised by one for each case that must be logged.
    int lines = 0;
    for (const TCase &c : cases) {
        const kqtest::TProgramRun run = kqtest::RunLedctl(c.args, env);
        QFile log(logPath);
        QStringList all;
        // The file does not exist until the first logged command. The list then stays empty, which
        // matches a count of 0.
        if (log.open(QIODevice::ReadOnly))
            all = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        if (!c.logged) {
            EXPECT_EQ(all.size(), lines) << what;
            continue;
        }
        // Raises the count first, so exactly one new line must have appeared. It is fatal because
        // last() below needs a list that is not empty.
        ASSERT_EQ(all.size(), ++lines) << what;
        // "yyyy-mm-dd hh:mm:ss  " + the line
        EXPECT_TRUE(all.last().mid(21).startsWith(S(c.logged))) << what << ": " << all.last().toStdString();
        // Compares the logged status with the one the process really returned, which covers the
        // whitelist case, where the table names no number.
        EXPECT_TRUE(all.last().contains(QStringLiteral("-> status ") + QString::number(run.rc) + QStringLiteral(" (")))
            << all.last().toStdString();
    }

    // A data folder that cannot be used: one line on stderr, the command's status unchanged.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    // Creates an ordinary file to stand where the data folder should be; no log can be created
    // beneath a file.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    env.insert(QStringLiteral("KQ_DATA_DIR"), plain.fileName());
    const kqtest::TProgramRun run = kqtest::RunLedctl({S("send"), S("--ip")}, env);
    // Status 2 belongs to the missing --ip value. The failure to write the log must not replace
    // it.
    EXPECT_EQ(run.rc, 2);
    const QStringList err = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two lines: the command's own error and the change log's.
    ASSERT_EQ(err.size(), 2) << run.err.toStdString();
    // Filtering by text checks that each message occurs exactly once without fixing which of the
    // two is printed first.
    EXPECT_EQ(err.filter(QStringLiteral("the change log is not written")).size(), 1) << run.err.toStdString();
    EXPECT_EQ(err.filter(QStringLiteral("option --ip needs a value")).size(), 1) << run.err.toStdString();
}

TEST(Ledctl, VersionAndHelpConventions)
{
    const kqtest::TProgramRun version = kqtest::RunLedctl({QStringLiteral("--version")});
    EXPECT_EQ(version.rc, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("ledctl "))) << version.out.toStdString();
    // One newline in all, so scripts can read the version as a single line.
    EXPECT_EQ(version.out.count(QLatin1Char('\n')), 1);
    const kqtest::TProgramRun help = kqtest::RunLedctl({QStringLiteral("--help")});
    // The help starts with its usage and names the version right after it.
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: "))) << help.out.toStdString();
    // Takes the version from the program's own output, so a new version number needs no change
    // here. Trimming drops the final newline, and the added newline and colon demand that the line
    // starts with the name and version.
    EXPECT_TRUE(help.out.contains(QLatin1Char('\n') + version.out.trimmed() + QLatin1Char(':')))
        << "the help names the version";
    // Giving --version twice or together with --help is refused as bad input, not answered by the
    // first option. The usage then goes to stderr, and stdout stays empty.
    for (const QStringList &bad : {QStringList{QStringLiteral("--version"), QStringLiteral("--version")},
                                   QStringList{QStringLiteral("--help"), QStringLiteral("--version")},
                                   QStringList{QStringLiteral("--frobnicate")}}) {
        const kqtest::TProgramRun run = kqtest::RunLedctl(bad);
        EXPECT_EQ(run.rc, 2) << bad.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: ledctl"))) << run.err.toStdString();
    }
}

// The offline commands are the program alone; the device commands come from the modules beside
// it. A ledctl without its modules still does the offline work and says, in one line and with
// status 1, that a device command cannot run; reached through a link from another folder (as
// installed: bin/ledctl -> ../lib/ledconf/ledctl) it finds its modules beside the real file.
TEST(Ledctl, ModulesComeFromTheProgramsFolder)
{
    // Holds only a copy of the program, with none of its modules beside it.
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString copy = alone.filePath(QStringLiteral("ledctl"));
    ASSERT_TRUE(QFile::copy(kqtest::LedctlPath(), copy));
    // The copy must be readable and executable by the owner, or the runs below could not start it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);

    kqtest::TProgramRun run = kqtest::RunProgram(copy, {QStringLiteral("crc"), QStringLiteral("00FE0000")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("8C1B\n"));

    struct Case
    {
        QStringList args;
        // File name that the error must contain, so the user can see which module is needed.
        // Different commands need different modules.
        QString module;
    };
    // The arguments are complete, so the runs get past the argument checks and fail on the missing
    // module with status 1, not 2.
    const Case cases[] = {
        {{QStringLiteral("search"), QStringLiteral("--timeout"), QStringLiteral("100")},
         QStringLiteral("ledctl_search.so")},
        {{QStringLiteral("send"), QStringLiteral("--ip"), QStringLiteral("127.0.0.1"),
          QStringLiteral("--frame"), QStringLiteral("AA550180020001009203AF")},
         QStringLiteral("ledctl_net.so")},
        {{QStringLiteral("camera"), QStringLiteral("search")}, QStringLiteral("ledctl_camera.so")},
    };
    for (const Case &c : cases) {
        run = kqtest::RunProgram(copy, c.args);
        const std::string what = run.Describe(c.args);
        EXPECT_EQ(run.rc, 1) << what;
        EXPECT_TRUE(run.out.isEmpty()) << what;
        // Counting newlines proves that the loader's own message, shown in the brackets, does not
        // add further lines.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << what;
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("ledctl: ") + c.args[0] +
                                       QStringLiteral(" cannot run: its module could not be loaded (")))
            << what;
        EXPECT_TRUE(run.err.contains(c.module)) << what;
    }

    // The link lies in the folder that has no modules, so search can work only if ledctl follows
    // the link to the real file and looks beside that.
    const QString link = alone.filePath(QStringLiteral("linked-ledctl"));
    ASSERT_TRUE(QFile::link(kqtest::LedctlPath(), link));
    run = kqtest::RunProgram(link, {QStringLiteral("search"), QStringLiteral("--help")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: ledctl search"))) << run.out.toStdString();
}
