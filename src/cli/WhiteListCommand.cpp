// ledctl whitelist: imports a white list file and downloads its plates to a display board as
// ID cards (command D8), as the white list window of ledconf does.
#include "cli/TCliContext.h"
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

std::string U8(const QString &text)
{
    return text.toUtf8().toStdString();
}

void PrintHelp(std::ostream &out)
{
    out << "Usage: ledctl whitelist --ip IP FILE [--json]\n"
           "Imports the white list FILE (.xlsx, .xls, .ods or .csv: first worksheet, a header "
           "row,\n"
           "then plate, start date and end date in columns A to C, until the first empty plate)\n"
           "and downloads its plates to the display board at IP as ID cards.\n"
           "Rows that cannot be downloaded are listed with their row numbers; a progress bar\n"
           "runs on a terminal (plain progress lines otherwise); the board's summary ends it.\n"
           "--json prints one JSON object instead.\n"
           "Exit status: 0 every valid card was downloaded, 1 some were not (or none to\n"
           "download), 2 bad input (arguments, a file that cannot be read).\n";
}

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
            const int done = acknowledged * width / total;
            const int queued = std::max(0, sent * width / total - done);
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
        if (m_open)
            m_out << '\n';
        m_open = false;
    }

private:
    std::ostream &m_out;
    bool m_terminal;
    bool m_open = false;
    int m_lastAck = -1;
    int m_lastSent = -1;
};

} // namespace

int RunWhiteList(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintHelp(ctx.Out());
        return CliOk;
    }
    const bool json = ctx.TakeFlag("json");
    const std::optional<std::string> ip = ctx.TakeOption("ip");
    if (!ip)
        TCliContext::Fail("whitelist: --ip IP is required");
    const QString board = QString::fromStdString(*ip);
    const QHostAddress parsed(board);
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol || parsed.toString() != board)
        TCliContext::Fail("whitelist: not a dotted IPv4 address: " + *ip);
    const QString file = QString::fromStdString(ctx.Next("FILE"));
    ctx.Done();

    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "ledctl";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    TWhiteListImport import;
    if (!import.Import(file)) {
        ctx.Err() << cli::OneLine("ledctl: " + U8(import.Error())) << '\n';
        return CliBadInput;
    }
    const TWhiteListImportResult &result = import.Result();

    // Rows that will not reach the board: dates that do not convert, plates it cannot store.
    QJsonArray problems;
    TPlateLines lines;
    qsizetype lineIndex = 0;
    qsizetype problemIndex = 0; // problems come in row order, one per unusable row
    for (const TWhiteListRow &row : result.rows) {
        QString reason;
        if (!row.usable) {
            while (problemIndex < result.problems.size() &&
                   result.problems[problemIndex].row < row.row)
                ++problemIndex;
            if (problemIndex < result.problems.size() &&
                result.problems[problemIndex].row == row.row)
                reason = result.problems[problemIndex].reason;
        } else {
            const TPlateLine &line = result.downloadLines[lineIndex++];
            // Checked in the form the board receives it (blanks removed, upper-cased).
            reason = TCardRules::PlateProblem(row.plate);
            if (reason.isEmpty())
                lines << line;
        }
        if (reason.isEmpty())
            continue;
        problems.append(QJsonObject{{QStringLiteral("row"), row.row},
                                    {QStringLiteral("plate"), row.plate},
                                    {QStringLiteral("reason"), reason}});
        if (!json)
            ctx.Out() << cli::OneLine("row " + std::to_string(row.row) + ": " + U8(reason)) << '\n';
    }
    if (!json)
        ctx.Out() << result.rows.size() << " rows, " << lines.size() << " cards to download to "
                  << *ip << '\n';

    QJsonObject report{{QStringLiteral("file"), file},
                       {QStringLiteral("board"), board},
                       {QStringLiteral("rows"), static_cast<int>(result.rows.size())},
                       {QStringLiteral("cards"), static_cast<int>(lines.size())},
                       {QStringLiteral("problems"), problems}};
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
    if (lines.isEmpty())
        return finish(CliFailed, {}, 0, 0, QStringLiteral("没有符合条件的ID卡"));

    TWhiteListDownload download;
    TProgressPrinter progress(ctx.Out(), !json && isatty(STDOUT_FILENO));
    QEventLoop loop;
    int rc = CliFailed;
    QString summary, message;
    int downloaded = 0, total = 0;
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
                         rc = (all > 0 && ok == all && all == lines.size()) ? CliOk : CliFailed;
                         loop.quit();
                     });
    QObject::connect(&download, &TWhiteListDownload::Message, &loop, [&](const QString &text) {
        message = text;
        loop.quit();
    });
    if (!download.Download(lines, board) && message.isEmpty())
        message = QStringLiteral("下载白名单车牌失败");
    if (message.isEmpty())
        loop.exec();
    progress.End();
    return finish(message.isEmpty() ? rc : CliFailed, summary, downloaded, total, message);
}
