// ledctl whitelist: imports a white list file and downloads its plates to a display board as
// ID cards (command D8), as the white list window of ledconf does.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "infra/TCardRules.h"
#include "tools/whitelist/TWhiteListDownload.h"
#include "tools/whitelist/TWhiteListImport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// The streams of ctx take bytes, so Qt texts become UTF-8 here, independent of the locale.
std::string U8(const QString &text)
{
    return text.toUtf8().toStdString();
}

void PrintHelp(std::ostream &out)
{
    out << "Usage: ledctl whitelist --ip IP FILE [--json] [--encoding auto|utf-8|gbk]\n"
           "       ledctl whitelist (--ip IP|RANGE|CIDR)... [--from F] [--parallel N] FILE\n"
           "       ledctl whitelist check FILE [--json] [--encoding auto|utf-8|gbk]\n"
           "Imports the white list FILE (.xlsx, .xls, .ods or .csv: first worksheet, a header "
           "row,\n"
           "then plate, start date and end date in columns A to C, until the first empty plate)\n"
           "and downloads its plates to the display board at IP as ID cards.\n"
           "Rows that cannot be downloaded are listed with their row numbers; a progress bar\n"
           "runs on a terminal (plain progress lines otherwise); the board's summary ends it.\n"
           "--json prints one JSON object instead.\n"
           "Exit status: 0 every valid card was downloaded, 1 some were not (or none to\n"
           "download), 2 bad input (arguments, a file that cannot be read).\n"
           "Plates are compared after Unicode NFKC (full-width letters and digits are ASCII),\n"
           "blanks removed, upper-cased: a plate an earlier row gives already is a duplicate,\n"
           "listed with both row numbers, and its card is sent once.\n"
           "A .csv file without BOM is read as UTF-8 or GBK, whichever gives more rows a\n"
           "valid plate; --encoding forces one. The summary names it (\"编码: UTF-8\").\n"
           "Several boards: the download runs for N boards at a time (default 16), one line\n"
           "per board.\n"
           "check: the import alone, no board: rows, unusable rows with their reasons,\n"
           "duplicates and the counts; exit status 0 clean, 1 problems found, 2 unreadable.\n";
}

// Shows the two running counts of a download, sent and acknowledged, in one of two forms. On a
// terminal a single bar is redrawn in place; otherwise each change gives a line of its own, so a
// log or a pipe holds no carriage returns. End has to run before other output, which would
// otherwise continue on the line of the bar.
class TProgressPrinter final
{
public:
    TProgressPrinter(std::ostream &out, bool terminal) : m_out(out), m_terminal(terminal) {}

    void Show(int sent, int acknowledged, int total)
    {
        if (total <= 0)
            return;
        if (m_terminal) {
            constexpr int width = 30;
            // With acknowledged 10, sent 20 and total 40, done is 300 / 40 = 7, queued is 600 / 40
            // - 7 = 8, and 15 dots fill up the 30. The floor of zero matters if sent is below
            // acknowledged: a negative count cast to size_t would be huge.
            const int done = acknowledged * width / total;
            const int queued = std::max(0, sent * width / total - done);
            // The carriage return draws the bar over the previous one, and the flush shows it
            // although no line ends.
            m_out << "\r[" << std::string(static_cast<size_t>(done), '#')
                  << std::string(static_cast<size_t>(queued), '+')
                  << std::string(static_cast<size_t>(std::max(0, width - done - queued)), '.')
                  << "] " << acknowledged << '/' << total << " cards" << std::flush;
            m_open = true;
        } else if (acknowledged != m_lastAck || sent != m_lastSent) {
            m_out << "progress: " << acknowledged << " of " << total << " cards downloaded, "
                  << sent << " sent\n";
        }
        m_lastAck = acknowledged;
        m_lastSent = sent;
    }
    void End()
    {
        // Only an open bar needs a line end; clearing the flag makes a second call do nothing.
        if (m_open)
            m_out << '\n';
        m_open = false;
    }

private:
    std::ostream &m_out;
    bool m_terminal;
    bool m_open = false;
    // No count is -1, so the first plain progress line appears even when both counts are still 0.
    int m_lastAck = -1;
    int m_lastSent = -1;
};

// The cases are positions in the list given to ParseChoice, counted from 0, so list and cases must
// change together. Without the option the text is "auto", position 0, which the default branch
// takes.
TCsvEncoding TakeEncoding(TCliContext &ctx)
{
    const std::string text = ctx.TakeOption("encoding").value_or("auto");
    switch (cli::ParseChoice(text, {"auto", "utf-8", "gbk"}, "encoding")) {
    case 1:
        return TCsvEncoding::Utf8;
    case 2:
        return TCsvEncoding::Gbk;
    default:
        return TCsvEncoding::Auto;
    }
}

QJsonArray DuplicatesJson(const TWhiteListImportResult &result)
{
    QJsonArray out;
    for (const TWhiteListDuplicate &d : result.duplicates)
        out.append(QJsonObject{{QStringLiteral("row"), d.row},
                               {QStringLiteral("firstRow"), d.firstRow},
                               {QStringLiteral("card"), d.card}});
    return out;
}

// Rows that will not reach a board: dates that do not convert, plates it cannot store. Each is
// printed as "row N: reason" unless json; kept gets the download lines a board can store.
QJsonArray RowsNotDownloaded(TCliContext &ctx, const TWhiteListImportResult &result, bool json,
                             QList<qsizetype> *kept)
{
    QJsonArray problems;
    // Position in the download lines, which hold one line per usable row, in row order.
    qsizetype lineIndex = 0;
    qsizetype problemIndex = 0; // problems come in row order, one per unusable row
    for (const TWhiteListRow &row : result.rows) {
        QString reason;
        if (!row.usable) {
            // Both lists are in row order, so one pass is enough. With problems at rows 3 and 7,
            // row 3 finds its entry at once and row 7 steps past it to the next.
            while (problemIndex < result.problems.size() &&
                   result.problems[problemIndex].row < row.row)
                ++problemIndex;
            if (problemIndex < result.problems.size() &&
                result.problems[problemIndex].row == row.row)
                reason = result.problems[problemIndex].reason;
        } else {
            // Counted for a usable row even if its plate is refused next; otherwise the later
            // positions would shift. With usable rows 2, 3 and 4 and row 3 refused, kept gets 0
            // and 2.
            const qsizetype line = lineIndex++;
            // Checked in the form the board receives it (blanks removed, upper-cased).
            reason = TCardRules::PlateProblem(row.plate);
            if (reason.isEmpty())
                kept->append(line);
        }
        if (reason.isEmpty())
            continue;
        problems.append(QJsonObject{{QStringLiteral("row"), row.row},
                                    {QStringLiteral("plate"), row.plate},
                                    {QStringLiteral("reason"), reason}});
        if (!json)
            ctx.Out() << cli::OneLine("row " + std::to_string(row.row) + ": " + U8(reason)) << '\n';
    }
    return problems;
}

// The import alone: what the window would list, and what a board could not take.
int RunCheck(TCliContext &ctx)
{
    const bool json = ctx.TakeFlag("json");
    const TCsvEncoding encoding = TakeEncoding(ctx);
    const QString file = QString::fromStdString(ctx.Next("FILE"));
    ctx.Done();
    const std::unique_ptr<QCoreApplication> app = MakeCoreApplication();
    TWhiteListImport import;
    // An unreadable file ends with status 2, apart from status 1 for rows with problems. With
    // --json the error is an object on the normal output, so a script has one place to read.
    if (!import.Import(file, encoding)) {
        if (json)
            ctx.Out() << QJsonDocument(QJsonObject{{QStringLiteral("file"), file},
                                                   {QStringLiteral("error"), import.Error()}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString()
                      << '\n';
        else
            ctx.Err() << cli::OneLine("ledctl: " + U8(import.Error())) << '\n';
        return CliBadInput;
    }
    const TWhiteListImportResult &result = import.Result();
    QList<qsizetype> kept;
    const QJsonArray problems = RowsNotDownloaded(ctx, result, json, &kept);
    const qsizetype cards = kept.size();
    // Only rows that will not be downloaded count here; the list of duplicates does not by itself
    // change the exit status.
    const bool clean = problems.isEmpty();
    if (json) {
        ctx.Out() << QJsonDocument(
                         QJsonObject{{QStringLiteral("file"), file},
                                     {QStringLiteral("encoding"), result.encoding},
                                     {QStringLiteral("rows"), static_cast<int>(result.rows.size())},
                                     {QStringLiteral("cards"), cards},
                                     {QStringLiteral("problems"), problems},
                                     {QStringLiteral("duplicates"), DuplicatesJson(result)},
                                     {QStringLiteral("summary"), result.SummaryText().trimmed()},
                                     {QStringLiteral("ok"), clean}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString()
                  << '\n';
    } else {
        ctx.Out() << U8(result.SummaryText().trimmed()) << '\n'
                  << result.rows.size() << " rows, " << cards << " cards, " << problems.size()
                  << " rows not downloaded, " << result.duplicates.size() << " duplicates\n";
    }
    return clean ? CliOk : CliFailed;
}

} // namespace

std::optional<int> RunChildBatch(TCliContext &ctx, const std::string &command);

// Tries help, the check form, a batch over several boards and a single download, in that order.
// For a single board it imports the file, leaves out the rows the board cannot store, starts the
// download and waits in an event loop for its summary or an error message.
int RunWhiteList(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintHelp(ctx.Out());
        return CliOk;
    }
    if (!ctx.Remaining().empty() && ctx.Remaining().front() == "check") {
        ctx.Next("check");
        TCliContext check = ctx.Sub("check");
        return RunCheck(check);
    }
    // Asked before the options are taken, so that it sees them all; no value means a download to
    // one board.
    if (const auto batch = RunChildBatch(ctx, "whitelist"))
        return *batch;
    const bool json = ctx.TakeFlag("json");
    const TCsvEncoding encoding = TakeEncoding(ctx);
    const std::optional<std::string> ip = ctx.TakeOption("ip");
    if (!ip)
        TCliContext::Fail("whitelist: --ip IP is required");
    const QString board = QString::fromStdString(*ip);
    const QHostAddress parsed(board);
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol || parsed.toString() != board)
        TCliContext::Fail("whitelist: not a dotted IPv4 address: " + *ip);
    const QString file = QString::fromStdString(ctx.Next("FILE"));
    ctx.Done();

    // Declared ahead of the import, the download and the event loop, so it exists before them and
    // is destroyed after them; the event loop needs it.
    const std::unique_ptr<QCoreApplication> app = MakeCoreApplication();

    TWhiteListImport import;
    if (!import.Import(file, encoding)) {
        ctx.Err() << cli::OneLine("ledctl: " + U8(import.Error())) << '\n';
        return CliBadInput;
    }
    const TWhiteListImportResult &result = import.Result();

    QList<qsizetype> kept; // download lines the board can store
    const QJsonArray problems = RowsNotDownloaded(ctx, result, json, &kept);
    // The lines share the import's texts.
    const TPlateLines lines = kept.size() == result.downloadLines.size()
                                  ? result.downloadLines
                                  : result.downloadLines.Pick(kept);
    kept = {};
    if (!json)
        ctx.Out() << result.rows.size() << " rows, " << lines.size() << " cards to download to "
                  << *ip << '\n'
                  << U8(result.SummaryText().trimmed()) << '\n';

    QJsonObject report{{QStringLiteral("file"), file},
                       {QStringLiteral("board"), board},
                       {QStringLiteral("rows"), static_cast<int>(result.rows.size())},
                       {QStringLiteral("cards"), static_cast<int>(lines.size())},
                       {QStringLiteral("encoding"), result.encoding},
                       {QStringLiteral("duplicates"), DuplicatesJson(result)},
                       {QStringLiteral("problems"), problems}};
    // Each way out from here on goes through this function, so --json yields one object on failure
    // too. In text mode the message goes to the error stream and the summary to the normal one,
    // and an empty text prints nothing. rc is handed back as the exit status.
    auto finish = [&](int rc, const QString &summary, int downloaded, int total,
                      const QString &message) {
        if (json) {
            report.insert(QStringLiteral("downloaded"), downloaded);
            report.insert(QStringLiteral("total"), total);
            report.insert(QStringLiteral("summary"), summary);
            if (!message.isEmpty())
                report.insert(QStringLiteral("message"), message);
            report.insert(QStringLiteral("ok"), rc == CliOk);
            ctx.Out() << QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString() << '\n';
        } else {
            if (!message.isEmpty())
                ctx.Err() << cli::OneLine("ledctl: " + U8(message)) << '\n';
            if (!summary.isEmpty())
                ctx.Out() << U8(summary) << '\n';
        }
        return rc;
    };
    // Decided before a download object exists, so the board is not contacted.
    if (lines.isEmpty())
        return finish(CliFailed, {}, 0, 0, QStringLiteral("没有符合条件的ID卡"));

    TWhiteListDownload download;
    TProgressPrinter progress(ctx.Out(), !json && isatty(STDOUT_FILENO));
    QEventLoop loop;
    // Stays a failure unless a summary proves otherwise.
    int rc = CliFailed;
    QString summary, message;
    int downloaded = 0, total = 0;
    // The event loop object is the receiver of these connections, so the lambdas run in this
    // thread and can use the local variables without a lock.
    QObject::connect(&download, &TWhiteListDownload::Progress, &loop,
                     [&](int sent, int acknowledged, int all) {
                         if (!json)
                             progress.Show(sent, acknowledged, all);
                     });
    QObject::connect(&download, &TWhiteListDownload::SummaryReady, &loop,
                     [&](const QString &text, int ok, int all) {
                         summary = text;
                         downloaded = ok;
                         total = all;
                         // The total must also match the lines handed over: for 50 lines, 50 of 50
                         // is a success, but 48 of 48 is not.
                         rc = (all > 0 && ok == all && all == lines.size()) ? CliOk : CliFailed;
                         loop.quit();
                     });
    QObject::connect(&download, &TWhiteListDownload::Message, &loop, [&](const QString &text) {
        message = text;
        loop.quit();
    });
    // Message may arrive before Download returns; its text is then kept, and the general one is
    // used only when there is none.
    if (!download.Download(lines, board) && message.isEmpty())
        message = QStringLiteral("下载白名单车牌失败");
    // A quit before exec has no effect, so after an early message the loop would wait for a signal
    // that has already passed.
    if (message.isEmpty())
        loop.exec();
    // Comes before finish, so that the summary does not land on the line of the bar.
    progress.End();
    // A message makes the run a failure even if a summary had reported success.
    return finish(message.isEmpty() ? rc : CliFailed, summary, downloaded, total, message);
}
