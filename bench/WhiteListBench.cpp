// White lists: import of big files and the card download to a simulated board.
//   ImportCsv/N     import of an N-row UTF-8 .csv (made at start in a temporary folder)
//   ImportXlsx/N    import of an N-row .xlsx with shared strings and real date cells
//   DownloadToParksim/N   N plates to a parksim board on loopback (127.78.x.2), wall time from
//                   the start of the download to the summary; the board must take every card
//   FirstPacket/N   the import result of an N-row .csv handed to the download, to the start
//                   packet queued on the board's sender: wall time and memory (held_MB: heap
//                   the download holds at that moment; peak_MB: the process's peak resident
//                   size, input included; run one N per process for a clean figure)
//   per_plate: seconds per plate (shown with an SI prefix: 28u is 28 µs)
// Run with --benchmark_repetitions=5 for medians. parksim is taken from beside this program
// (or KQ_PARKSIM).
#include "TBenchDownload.h"
#include "TBenchParkSim.h"
#include "tools/whitelist/TWhiteListDownload.h"
#include "tools/whitelist/TWhiteListImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <memory>

namespace {

// Five is a minimum width, not a limit: 7 gives 粤B00007, while 123456 keeps its six digits.
// Different indexes therefore give different plates even in the million-row run.
QString Plate(int i)
{
    return QStringLiteral("粤B%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Dates as white lists have them: starts spread over a year, ends over about three years.
QDate StartOf(int i)
{
    // 2021 has 365 days, so the starts stay within that year; row 365 is back at 2021-01-01.
    return QDate(2021, 1, 1).addDays(i % 365);
}

QDate EndOf(int i)
{
    // The last offset, 999, falls on 2032-09-26. The earliest end is 2030-01-01, so no row ends
    // before it starts.
    return QDate(2030, 1, 1).addDays(i % 1000);
}

// Day number as a spreadsheet stores a date. Counting from 1899-12-30 gives the usual serials for
// modern dates: 2021-01-01 becomes 44197 and 2030-01-01 becomes 47484.
qint64 Serial(const QDate &d)
{
    return QDate(1899, 12, 30).daysTo(d);
}

// ---- files ----------------------------------------------------------------------------------

std::unique_ptr<QTemporaryDir> g_dir;

// Returns the path of the file, or an empty string when it could not be written; RunImport turns
// the empty path into a skipped benchmark. g_dir must exist by then, which main sees to.
QString MakeCsv(int rows)
{
    const QString path = g_dir->filePath(QStringLiteral("plates_%1.csv").arg(rows));
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, and two benchmarks can ask for the same size, so a file already made is
    // reused.
    if (QFile::exists(path))
        return path;
    // The first three bytes are the UTF-8 byte order mark. The rows below use two date styles on
    // purpose of coverage: row 0 is 粤B00000,2021/1/1,2030-01-01, so the import has to read both
    // the slash form and the ISO form.
    QByteArray text = "\xEF\xBB\xBF车牌号码,起始日期,截止日期\r\n";
    for (int i = 0; i < rows; ++i)
        text += (Plate(i) + QLatin1Char(',') + StartOf(i).toString(QStringLiteral("yyyy/M/d")) +
                 QLatin1Char(',') + EndOf(i).toString(Qt::ISODate) + QStringLiteral("\r\n"))
                    .toUtf8();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}

// The CRC-32 that zip archives carry, computed bytewise through a table. The usual check value
// holds: the text 123456789 gives 0xCBF43926.
quint32 Crc32(const QByteArray &data)
{
    // Filled once, on the first call, and shared by later ones. Entry n is the remainder of the
    // single byte n after eight shifts, lowest bit first, which is why the polynomial appears in
    // its bit-reversed form.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts with all bits set and is inverted at the end. Both steps belong to the
    // checksum's definition; without either one, a zip reader would find a mismatch.
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Zip fields are little-endian whatever the host is, so the low byte goes out first: 0x0021 is
// written as 21 00.
void Put16(QByteArray &out, quint16 v)
{
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
}

void Put32(QByteArray &out, quint32 v)
{
    // Low half first, to keep the whole value little-endian: 0x04034b50 becomes 50 4B 03 04, the
    // familiar "PK" mark.
    Put16(out, static_cast<quint16>(v & 0xFFFF));
    Put16(out, static_cast<quint16>(v >> 16));
}

// A zip archive of stored (uncompressed) members, as a workbook package.
QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>> &members)
{
    // Both parts grow in one pass: out takes each member's local header and data, while central
    // gathers the matching directory entries that are appended once all members are written.
    QByteArray out, central;
    for (const auto &[name, data] : members) {
        // Taken before anything of this member is appended, because the directory entry must point
        // at the start of the local header, not at the data.
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = Crc32(data);
        // Local file header. Field order and widths are fixed by the zip format, so no Put16 or
        // Put32 here can be dropped or moved without shifting all that follows.
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0); // stored
        Put16(out, 0);
        // DOS date with day 1, month 1 and year offset 0: 1 + (1 << 5) = 0x21, which is
        // 1980-01-01. A constant stamp keeps the archive bytes the same from run to run.
        Put16(out, 0x21);
        Put32(out, crc);
        // Compressed size, then uncompressed size; they are equal because members are stored as
        // they are.
        Put32(out, static_cast<quint32>(data.size()));
        Put32(out, static_cast<quint32>(data.size()));
        Put16(out, static_cast<quint16>(name.size()));
        Put16(out, 0);
        out += name;
        out += data;

        // Directory entry for the same member. Method, date, checksum, sizes and name repeat the
        // local header and have to agree with it.
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<quint32>(data.size()));
        Put32(central, static_cast<quint32>(data.size()));
        Put16(central, static_cast<quint16>(name.size()));
        // Empty extra field and comment, disk number 0 and no internal attributes; the 32-bit zero
        // after them is the external attributes.
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += name;
    }
    // Must be read before central is appended, since the end record needs the place where the
    // directory begins.
    const quint32 centralOffset = static_cast<quint32>(out.size());
    out += central;
    // End of central directory record, where readers start: it gives the member count twice (this
    // disk and in total), then the directory's size and offset. The final zero is the length of an
    // absent archive comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<quint16>(members.size()));
    Put16(out, static_cast<quint16>(members.size()));
    Put32(out, static_cast<quint32>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// An .xlsx as spreadsheet programs write it: plates as shared strings, dates as numbers with a
// date format.
QString MakeXlsx(int rows)
{
    const QString path = g_dir->filePath(QStringLiteral("plates_%1.xlsx").arg(rows));
    if (QFile::exists(path))
        return path;
    // Shared strings are addressed by position. The three headings take 0 to 2, so plate i is
    // string i + 3 and the total is rows + 3, each string being used once.
    QByteArray strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        QByteArray::number(rows + 3) + "\" uniqueCount=\"" + QByteArray::number(rows + 3) +
        "\"><si><t>车牌号码</t></si><si><t>起始日期</t></si><si><t>截止日期</t></si>";
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>";
    for (int i = 0; i < rows; ++i) {
        // Sheet rows count from 1 and row 1 holds the headings, so record i goes to row i + 2.
        // Record 0 fills A2 with string 3, B2 with 44197 and C2 with 47484.
        const QByteArray r = QByteArray::number(i + 2);
        strings += "<si><t>" + Plate(i).toUtf8() + "</t></si>";
        // t="s" makes the plate's value an index into the shared strings. The dates are plain
        // numbers; only s="1", the second cell format in styles, marks them as dates.
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" +
                 QByteArray::number(i + 3) + "</v></c><c r=\"B" + r + "\" s=\"1\"><v>" +
                 QByteArray::number(Serial(StartOf(i))) + "</v></c><c r=\"C" + r +
                 "\" s=\"1\"><v>" + QByteArray::number(Serial(EndOf(i))) + "</v></c></row>";
    }
    strings += "</sst>";
    sheet += "</sheetData></worksheet>";
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    // The sheet has no path here: r:id="rId1" is looked up in workbookRels, which leads to
    // worksheets/sheet1.xml. The ids in the two parts must match.
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"白名单\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "</Relationships>";
    // Cell formats are numbered from 0 within cellXfs, so the order of the two xf entries matters:
    // the second uses number format 164, the custom date format defined above it.
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/></cellXfs>"
        "</styleSheet>";
    // The member names must equal the part names in types and the relationship targets. Targets
    // are relative to the part that owns them, so "styles.xml" in the workbook's relationships
    // means xl/styles.xml.
    const QByteArray zip = Zip({{"[Content_Types].xml", types},
                                {"_rels/.rels", rels},
                                {"xl/workbook.xml", workbook},
                                {"xl/_rels/workbook.xml.rels", workbookRels},
                                {"xl/styles.xml", styles},
                                {"xl/sharedStrings.xml", strings},
                                {"xl/worksheets/sheet1.xml", sheet}});
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(zip) != zip.size())
        return {};
    return path;
}

// Shared body of the import benchmarks. The callers make the file while evaluating the argument,
// before the timed loop starts, so only reading it is measured.
void RunImport(benchmark::State &state, const QString &path)
{
    if (path.isEmpty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A fresh importer for each iteration, so no result carries over; its construction and
        // destruction are part of the measured time.
        TWhiteListImport import;
        if (!import.Import(path)) {
            state.SkipWithError(import.Error().toUtf8().constData());
            return;
        }
        // Guards the figure: an import that dropped rows would look faster than it is. The message
        // carries the first recorded problem, or nothing when none was recorded.
        if (import.Result().downloadLines.size() != rows) {
            const auto &r = import.Result();
            const QString why =
                QStringLiteral("%1 download lines of %2 rows; first problem: %3")
                    .arg(r.downloadLines.size())
                    .arg(rows)
                    .arg(r.problems.isEmpty() ? QString() : r.problems.first().reason);
            // SkipWithError only marks the run as failed and does not leave the function, hence
            // the return after it.
            state.SkipWithError(why.toUtf8().constData());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ImportCsv(benchmark::State &state)
{
    RunImport(state, MakeCsv(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ImportCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportXlsx(benchmark::State &state)
{
    RunImport(state, MakeXlsx(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ImportXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- download -------------------------------------------------------------------------------

// The board (made in main, started by the first benchmark that needs it).
TBenchParkSim *g_sim = nullptr;

void BM_DownloadToParksim(benchmark::State &state)
{
    if (!g_sim->Start()) {
        state.SkipWithError("parksim did not start");
        return;
    }
    const int plates = static_cast<int>(state.range(0));
    QStringList texts;
    // Plate, start and end joined by double hyphens, for example 粤B00000--2021-05-18--2030-12-31.
    // Parsing happens once, before the loop, so the figure covers the download alone.
    for (int i = 0; i < plates; ++i)
        texts << Plate(i) + QStringLiteral("--2021-05-18--2030-12-31");
    const TPlateLines lines = ParsePlateLines(texts); // as the import hands them over
    for (auto _ : state) {
        // Every run starts with an empty card store on the board.
        state.PauseTiming();
        // Emptying the store happens with the clock stopped. The outcome is kept in a variable and
        // checked only after ResumeTiming, so each pause is closed before a possible return.
        const bool cleared = g_sim->Command("cards 1 clear");
        state.ResumeTiming();
        if (!cleared) {
            state.SkipWithError("the board's card store could not be emptied");
            return;
        }
        // An empty optional means the download never began; otherwise the value is compared with
        // the number of plates, and a shortfall voids the run.
        const std::optional<int> downloaded = RunToolDownload(lines, g_sim->Board());
        if (!downloaded) {
            state.SkipWithError("download did not start");
            return;
        }
        if (*downloaded != plates) {
            state.SkipWithError("not every card was downloaded");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * plates);
    // The rate flag multiplies by the iterations and divides by the elapsed time, and kInvert
    // turns plates per second into seconds per plate: 10000 plates in 0.28 s show as 28u.
    state.counters["per_plate"] = benchmark::Counter(static_cast<double>(plates),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
// One iteration per size, as a download is long enough to time by itself; spread comes from
// repetitions.
BENCHMARK(BM_DownloadToParksim)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole field name. From a line such as "VmHWM:   1234 kB"
    // the rest is trimmed and cut at the first space, leaving 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the process's peak resident size (VmHWM) to its current size.
void ResetPeak()
{
    // Writing 5 to clear_refs is the Linux way to reset the peak. If the file cannot be opened
    // nothing happens, and the peak then still covers the process's whole life.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Heap bytes in use (the allocator's view: freed memory the process keeps does not count).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped separately and are missing from uordblks, so hblkhd has to be added
    // or big buffers would not be counted.
    return info.uordblks + info.hblkhd;
}

void BM_FirstPacket(benchmark::State &state)
{
    if (!g_sim->Start()) {
        state.SkipWithError("parksim did not start");
        return;
    }
    // What the white list window hands over: the result of importing an N-row .csv.
    const int plates = static_cast<int>(state.range(0));
    // Lives until the function ends, so the download can read its lines throughout. It is already
    // allocated when heapBefore is taken: it counts in peak_MB but not in held_MB.
    TWhiteListImport import;
    if (!import.Import(MakeCsv(plates)) || import.Result().downloadLines.size() != plates) {
        state.SkipWithError("import failed");
        return;
    }
    double heldMb = 0, peakMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Built with the clock stopped and before heapBefore is read, so neither the time nor
        // held_MB includes creating the object itself.
        auto download = std::make_unique<TWhiteListDownload>();
        ResetPeak();
        const size_t heapBefore = HeapInUse();
        state.ResumeTiming();
        // Download returns once the start packet is queued on the board's sender.
        if (!download->Download(import.Result().downloadLines, g_sim->Board())) {
            state.SkipWithError("download did not start");
            return;
        }
        // Both readings are taken while the download is still alive; after the reset below, what
        // it held would be gone from the heap figure.
        state.PauseTiming();
        heldMb = static_cast<double>(HeapInUse() - heapBefore) / (1024.0 * 1024.0);
        peakMb = static_cast<double>(StatusKb("VmHWM")) / 1024.0;
        // Destroyed while paused, so that teardown stays out of the time to the first packet.
        download.reset();
        state.ResumeTiming();
    }
    // These are the values of the last iteration; the registration asks for just one, so nothing
    // is averaged or lost.
    state.counters["held_MB"] = heldMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["per_plate"] = benchmark::Counter(
        static_cast<double>(plates),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstPacket)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Comes first because the Qt classes used by the benchmarks need an application object. Qt
    // takes its own options out of argc and argv, and the benchmark library then parses the rest.
    QCoreApplication app(argc, argv);
    g_dir = std::make_unique<QTemporaryDir>();
    // The simulator lives on main's stack and g_sim merely points at it, so it outlasts the
    // benchmarks. The capacity leaves ample room for the largest full download, 100000 cards.
    TBenchParkSim sim(78, QStringLiteral(",capacity=1000000"));
    g_sim = &sim;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the temporary folder while the application object still exists; left to the global's
    // own destructor, that would happen after main has returned.
    g_dir.reset();
    return 0;
}
