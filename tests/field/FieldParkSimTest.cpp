// ledctl's field work against parksim: the search by address across a router that does not
// forward multicast, the commissioning report (checked with an HTML parser), batch commands to
// many boards with one that never answers, the white list check and the voice text report.
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using kqtest::TParkSim;
using TRun = kqtest::TProgramRun;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TRun Ledctl(const QStringList &args, int timeoutMs = 60000)
{
    // Static, so all runs in this test program share one cache directory, which is removed when
    // the program ends. Pointing XDG_CACHE_HOME at it keeps ledctl away from the user's own cache,
    // and what one run caches stays there for later runs.
    static QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("XDG_CACHE_HOME"), cache.path());
    return kqtest::RunLedctl(args, env, timeoutMs);
}

// Reduces a device list to its addresses for comparison in any order. A set also merges repeats,
// so a device listed twice does not show here; an entry without "ip" adds an empty string and
// makes the comparison fail.
QSet<QString> Addresses(const QJsonArray &devices)
{
    QSet<QString> out;
    for (const QJsonValue &d : devices)
        out.insert(d.toObject()[S("ip")].toString());
    return out;
}

// The installer's machine on 10.72.1.0/24 (card kqa0); namespace lan1 holds that subnet's
// boards and the router to 10.72.2.0/24 (namespace lan2). The router forwards unicast only.
class TTwoSubnets final
{
public:
    // Named namespaces are visible to the whole machine, so the process id in the names keeps two
    // test processes apart.
    TTwoSubnets()
        : m_lan1("kqf1" + std::to_string(::getpid())), m_lan2("kqf2" + std::to_string(::getpid()))
    {
        auto sh = [](const std::string &c) { return kqtest::Shell(c) == 0; };
        const std::string in1 = "ip netns exec " + m_lan1 + " ";
        const std::string in2 = "ip netns exec " + m_lan2 + " ";
        // Clears what an earlier process with the same id may have left behind. The result is
        // ignored, because normally there is nothing to delete.
        sh("ip netns del " + m_lan1 + " 2>/dev/null");
        sh("ip netns del " + m_lan2 + " 2>/dev/null");
        m_ok = sh("ip netns add " + m_lan1) && sh("ip netns add " + m_lan2) &&
               sh("ip link add kqa0 type veth peer name kqa1 netns " + m_lan1) &&
               sh("ip addr add 10.72.1.1/24 dev kqa0") && sh("ip link set kqa0 up") &&
               sh("ip route replace 224.0.0.0/4 dev kqa0") &&
               sh("ip route add 10.72.2.0/24 via 10.72.1.254") &&
               sh(in1 + "ip link set lo up") &&
               sh(in1 + "ip addr add 10.72.1.254/24 dev kqa1") &&
               sh(in1 + "ip addr add 10.72.1.10/24 dev kqa1") &&
               sh(in1 + "ip addr add 10.72.1.11/24 dev kqa1") && sh(in1 + "ip link set kqa1 up") &&
               sh(in1 + "sysctl -qw net.ipv4.ip_forward=1") &&
               sh("ip -n " + m_lan1 + " link add kqc0 type veth peer name kqc1 netns " + m_lan2) &&
               sh(in1 + "ip addr add 10.72.2.254/24 dev kqc0") && sh(in1 + "ip link set kqc0 up") &&
               sh(in2 + "ip link set lo up") && sh(in2 + "ip addr add 10.72.2.10/24 dev kqc1") &&
               sh(in2 + "ip addr add 10.72.2.11/24 dev kqc1") && sh(in2 + "ip link set kqc1 up") &&
               sh(in2 + "ip route add default via 10.72.2.254");
    }
    // Removing a namespace also removes the veth ends inside it, and a veth end takes its peer
    // along. So kqa0 and the routes over it disappear too, without commands of their own.
    ~TTwoSubnets()
    {
        kqtest::Shell("ip netns del " + m_lan1);
        kqtest::Shell("ip netns del " + m_lan2);
    }
    // ASSERT_TRUE cannot be used in a constructor, so the outcome is kept and the test has to ask
    // for it before using the network.
    bool Ok() const { return m_ok; }
    QString Lan1() const { return QString::fromStdString(m_lan1); }
    QString Lan2() const { return QString::fromStdString(m_lan2); }

private:
    std::string m_lan1, m_lan2;
    // Stays false unless the whole chain of commands succeeds.
    bool m_ok = false;
};

// Checks that a file is HTML whose elements nest properly, with no outside reference and no
// script: Python's HTML parser walks it, the stack of open elements must close in order.
const char *kHtmlCheck = R"PY(
import sys, html.parser
VOID = {'meta','img','br','hr','link','input','rect','circle','polygon'}
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.stack=[]; s.errors=[]; s.seen=set()
    def handle_starttag(s, tag, attrs):
        s.seen.add(tag)
        for k, v in attrs:
            if k in ('src','href') and v and not v.startswith('data:'):
                s.errors.append('outside reference ' + v)
        if tag == 'script': s.errors.append('script')
        if tag not in VOID: s.stack.append(tag)
    def handle_startendtag(s, tag, attrs): s.seen.add(tag)
    def handle_endtag(s, tag):
        if tag in VOID: return
        if not s.stack or s.stack[-1] != tag:
            s.errors.append('unbalanced </%s> with %s open' % (tag, s.stack[-1:]))
        else: s.stack.pop()
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
if p.stack: p.errors.append('left open: %s' % p.stack)
for t in ('html','head','title','body','table','svg'):
    if t not in p.seen: p.errors.append('no <%s>' % t)
print('\n'.join(p.errors) or 'ok'); sys.exit(1 if p.errors else 0)
)PY";

TEST(FieldParkSim, SearchByAddressFindsTheSubnetBehindTheRouterAndTheReportListsBoth)
{
    // Comes first because TTwoSubnets adds an interface, addresses and routes to the network
    // namespace the test runs in.
    KQ_REQUIRE_PRIVATE_NETWORK();
    // Declared before the two simulators and so destroyed after them: they run inside its
    // namespaces, which must outlast them.
    TTwoSubnets net;
    ASSERT_TRUE(net.Ok());
    TParkSim near, far;
    ASSERT_TRUE(near.Start({S("--board"), S("10.72.1.10"), S("--board"),
                            S("10.72.1.11,type=00,lane=00010002")},
                           net.Lan1()))
        << near.Error().toStdString();
    ASSERT_TRUE(far.Start({S("--board"), S("10.72.2.10"), S("--board"), S("10.72.2.11")},
                          net.Lan2()))
        << far.Error().toStdString();

    // 查找: the multicast search reaches the near subnet only.
    TRun multicast = Ledctl({S("search"), S("--timeout"), S("1500"), S("--json")});
    ASSERT_EQ(multicast.rc, 0) << multicast.Describe({});
    const QJsonArray nearFound = QJsonDocument::fromJson(multicast.out.toUtf8()).array();
    // The sets must be equal, so a far board that answered the multicast would fail this just as a
    // missing near board would.
    EXPECT_EQ(Addresses(nearFound), (QSet<QString>{S("10.72.1.10"), S("10.72.1.11")}));
    // A board found by multicast is labelled with the network card it was found through; the
    // report later uses the same label as a group heading.
    for (const QJsonValue &d : nearFound)
        EXPECT_EQ(d.toObject()[S("foundBy")].toString(), S("kqa0"));

    // 按地址添加: a range finds the far subnet.
    TRun unicast = Ledctl({S("search"), S("--ip"), S("10.72.2.1-20"), S("--timeout"), S("800"),
                           S("--json")});
    ASSERT_EQ(unicast.rc, 0) << unicast.Describe({});
    const QJsonArray farFound = QJsonDocument::fromJson(unicast.out.toUtf8()).array();
    EXPECT_EQ(Addresses(farFound), (QSet<QString>{S("10.72.2.10"), S("10.72.2.11")}));
    // A board found by address carries the range exactly as it was typed, so boards from one --ip
    // stay in one group.
    for (const QJsonValue &d : farFound)
        EXPECT_EQ(d.toObject()[S("foundBy")].toString(), S("按地址 10.72.2.1-20"));

    // The report: both subnets, every board read back (command 02), valid HTML.
    QTemporaryDir dir;
    const QString html = dir.filePath(S("report.html"));
    const QString json = dir.filePath(S("report.json"));
    const QString csv = dir.filePath(S("devices.csv"));
    // One run does both searches, the multicast one and the one by address, so 2 near + 2 far
    // boards make 4. Here --json takes a file name, while for search it is a plain switch that
    // prints to standard output.
    TRun report = Ledctl({S("report"), S("--ip"), S("10.72.2.1-20"), S("--timeout"), S("1500"),
                          S("--html"), html, S("--json"), json, S("--csv"), csv});
    ASSERT_EQ(report.rc, 0) << report.Describe({});
    EXPECT_TRUE(report.out.contains(S("4 device(s), 4 of 4 display board(s) read back")))
        << report.out.toStdString();
    QFile jsonFile(json);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject reportJson = QJsonDocument::fromJson(jsonFile.readAll()).object();
    EXPECT_EQ(Addresses(reportJson[S("devices")].toArray()),
              (QSet<QString>{S("10.72.1.10"), S("10.72.1.11"), S("10.72.2.10"), S("10.72.2.11")}));
    // This loop would also pass on an empty list; the "4 of 4" text checked above makes sure that
    // there were entries.
    for (const QJsonValue &r : reportJson[S("readBack")].toArray())
        EXPECT_TRUE(r.toObject()[S("answered")].toBool()) << r.toObject()[S("ip")].toString().toStdString();
    QFile htmlFile(html);
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(htmlFile.readAll());
    EXPECT_TRUE(page.contains(S("<h3>kqa0</h3>")));
    EXPECT_TRUE(page.contains(S("<h3>按地址 10.72.2.1-20</h3>")));
    EXPECT_TRUE(page.contains(S("024B5148020A"))) << "the far board's MAC"; // 0x48 = 72
    EXPECT_TRUE(page.contains(S("-入口-出口")));
    // With -c, Python puts the page's path in sys.argv[1]. The script prints what it found and
    // exits with 1 on an error, which includes a page without a table or an svg element, so an
    // empty page fails too.
    const TRun check = kqtest::RunProgram(S("/usr/bin/python3"), {S("-c"), S(kHtmlCheck), html});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString() << check.err.toStdString();
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // One header line and 4 devices, each ended by a line break.
    EXPECT_EQ(csvFile.readAll().count('\n'), 5);

    // The batch commands take the report's JSON: a clock for every board on both subnets.
    TRun time = Ledctl({S("time"), S("--from"), json, S("2026-12-18 08:30:00")});
    EXPECT_EQ(time.rc, 0) << time.Describe({});
    EXPECT_EQ(time.out.count(S("\tok\t")), 4);
}

TEST(FieldParkSim, BatchTimeSetsFiftyClocksAndReportsTheSilentBoard)
{
    // 10 to 58 is 49 addresses, the number given to --boards below, and 70 lies outside them.
    // Change these numbers together, along with the 49 and 50 expected further down.
    const QString first = TParkSim::LoopbackAddress(10);
    const QString last = TParkSim::LoopbackAddress(58);
    const QString silent = TParkSim::LoopbackAddress(70);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--boards"), S("49"), S("--first"), first,
                           S("--board"), silent + S(",silent=on")}))
        << sim.Error().toStdString();
    // Builds the short range form: the full first address, a dash and only the last octet of the
    // last one, for example "-58" after an address that ends in .10.
    const QString range = first + S("-") + last.section(QLatin1Char('.'), 3);
    TRun run = Ledctl({S("time"), S("--ip"), range, S("--ip"), silent, S("--json"),
                       S("2026-12-18 08:30:00")});
    // One silent board is enough to make the whole run end with 1, although the other 49 were set.
    EXPECT_EQ(run.rc, 1) << run.Describe({});
    const QList<QJsonObject> lines = run.Objects();
    // Each target gets its own JSON line, the silent one included: 49 + 1 = 50.
    ASSERT_EQ(lines.size(), 50) << run.out.toStdString();
    int ok = 0;
    for (const QJsonObject &line : lines) {
        // Lines are told apart by address, so their order does not matter.
        if (line[S("ip")].toString() == silent) {
            EXPECT_FALSE(line[S("ok")].toBool());
            EXPECT_TRUE(line[S("detail")].toString().contains(S("没有应答")));
        } else {
            EXPECT_TRUE(line[S("ok")].toBool()) << line[S("ip")].toString().toStdString();
            ok += line[S("ok")].toBool() ? 1 : 0;
        }
    }
    // With 50 lines in all, 49 successes leave exactly one line for the silent board.
    EXPECT_EQ(ok, 49);
    // Every board that said yes holds the clock.
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &boards) {
        int set = 0;
        // Compares only the beginning, so anything after the seconds is ignored. The total must be
        // exactly 49, and a board that has not taken the time adds 0.
        for (const QJsonValue &b : boards)
            set += b.toObject()[S("clock")].toString().startsWith(S("2026-12-18 08:30:00")) ? 1 : 0;
        return set == 49;
    })) << QJsonDocument(sim.Board(first)).toJson().toStdString();
}

TEST(FieldParkSim, WhiteListGoesToSeveralBoardsOneLineEach)
{
    const QString a = TParkSim::LoopbackAddress(2);
    const QString b = TParkSim::LoopbackAddress(3);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), a, S("--board"), b}))
        << sim.Error().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(S("list.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The second line is the first plate again with a full-width Ａ. ledctl has to see both as one
    // card, so 3 lines become 2 cards.
    out.write("plate,start,end\n京A12345,2024-01-01,2030-01-01\n京Ａ12345,2024-01-01,2030-01-01\n"
              "沪B54321,2024-01-01,2030-01-01\n");
    out.close();
    TRun run = Ledctl({S("whitelist"), S("--ip"), a, S("--ip"), b, file}, 120000);
    EXPECT_EQ(run.rc, 0) << run.Describe({});
    // With more than one --ip the result is one tab-separated line per board, so two boards give
    // two "ok" fields.
    EXPECT_EQ(run.out.count(S("\tok\t")), 2) << run.out.toStdString();
    // The full-width duplicate went once: two cards per board.
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &boards) {
        // Waits until each board holds exactly 2 cards. The size test at the end is needed because
        // the loop would accept an empty list of boards.
        for (const QJsonValue &v : boards)
            if (v.toObject()[S("cards")].toObject()[S("count")].toInt() != 2)
                return false;
        return boards.size() == 2;
    })) << QJsonDocument(sim.Board(a)).toJson().toStdString();
}

// One file for "whitelist check" and what is expected of it. rc is 0 for a list without findings,
// 1 for one with a repeat or a bad date, and 2 for a file that cannot be read; duplicates is the
// expected length of the "duplicates" array.
struct TCheckCase
{
    const char *name;
    QByteArray bytes;
    int rc;
    int duplicates;
};

TEST(FieldCheck, WhiteListCheckExitStatusesAndDuplicates)
{
    // In the last case "PK\x03\x04" is the signature that opens a ZIP file, and thus an .xlsx, but
    // no archive follows. It looks right at the start and has to fail while being read.
    const TCheckCase cases[] = {
        {"clean.csv", "plate,start,end\n京A12345,2024-01-01,2030-01-01\n", 0, 0},
        {"dup.csv",
         "plate,start,end\n京A12345,2024-01-01,2030-01-01\n沪B1,2024-01-01,2030-01-01\n"
         "京Ａ１２３４５,2024-01-01,2030-01-01\n",
         1, 1},
        {"baddate.csv", "plate,start,end\n京A12345,2024-13-01,2030-01-01\n", 1, 0},
        {"binary.xlsx", QByteArray("PK\x03\x04garbage", 12), 2, 0},
    };
    QTemporaryDir dir;
    for (const TCheckCase &c : cases) {
        const QString path = dir.filePath(S(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // The check needs neither --ip nor a board, so no simulator is started.
        TRun run = Ledctl({S("whitelist"), S("check"), path, S("--json")});
        EXPECT_EQ(run.rc, c.rc) << c.name << ": " << run.Describe({});
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // For an unreadable file only the "error" key is looked at; encoding, duplicates and cards
        // are checked just for files that could be read.
        if (c.rc == 2) {
            EXPECT_TRUE(o.contains(S("error"))) << c.name;
            continue;
        }
        EXPECT_EQ(o[S("encoding")].toString(), S("UTF-8")) << c.name;
        const QJsonArray duplicates = o[S("duplicates")].toArray();
        // Has to stop the test on a mismatch, because duplicates[0] is read below.
        ASSERT_EQ(duplicates.size(), c.duplicates) << c.name;
        if (c.duplicates == 1) {
            // In dup.csv the header is row 1, the plate stands first in row 2 and its full-width
            // form in row 4. The repeat is listed under its half-width spelling, and 3 rows less 1
            // repeat leave 2 cards.
            EXPECT_EQ(duplicates[0].toObject()[S("firstRow")].toInt(), 2);
            EXPECT_EQ(duplicates[0].toObject()[S("row")].toInt(), 4);
            EXPECT_EQ(duplicates[0].toObject()[S("card")].toString(), S("京A12345"));
            EXPECT_EQ(o[S("cards")].toInt(), 2);
        }
    }
}

TEST(FieldCheck, VoiceNamesThePartsNoPhraseMatches)
{
    // The comma here is the full-width one, which does not separate parts. The whole text is
    // therefore looked up as one phrase, and none matches, although both halves are known, as the
    // last run shows.
    TRun fullWidth = Ledctl({S("voice"), S("欢迎光临，一路顺风")});
    EXPECT_EQ(fullWidth.rc, 1) << fullWidth.Describe({});
    EXPECT_TRUE(fullWidth.err.contains(S("no phrase: 欢迎光临，一路顺风"))) << fullWidth.err.toStdString();
    TRun none = Ledctl({S("voice"), S("你好")});
    EXPECT_EQ(none.rc, 1);
    // Standard output still gets its line, empty here; the unmatched part is named only in the
    // error output.
    EXPECT_EQ(none.out, S("\n"));
    EXPECT_TRUE(none.err.contains(S("no phrase: 你好")));
    // The ASCII comma splits the text into two parts that both match, so the status is 0 and the
    // error output stays empty.
    TRun ascii = Ledctl({S("voice"), S("欢迎光临,一路顺风")});
    EXPECT_EQ(ascii.rc, 0) << ascii.Describe({});
    EXPECT_TRUE(ascii.err.isEmpty());
}

} // namespace
