/*
 * Writes the commissioning report as one HTML page that carries its own styles, icons and
 * pictures, so it can be passed on as a single file. Html appends the sections in page order to
 * one string: found devices, board read-back, downloads, cameras. Values from the data go through
 * E or Cell on the way, which keeps them from being read as markup. The journal at the end is a
 * separate, process-wide list behind a mutex; Html does not read it but takes the downloads from
 * its argument.
 */
#include "field/TCommissioningReport.h"

#include <QMap>
#include <QSysInfo>

#include <mutex>

namespace {

// Double quotes are escaped too, but single quotes are not, so an attribute holding such text must
// be written in double quotes.
QString E(const QString &text)
{
    return text.toHtmlEscaped();
}

// The device-list icons, drawn as small vector pictures.
QString Icon(const TFoundDevice &d)
{
    // The camera test comes first, so the type code does not matter for a camera. Whatever is
    // neither a camera nor type "04" gets the display board picture.
    if (d.IsCamera())
        return QStringLiteral(
            "<svg class=\"icon\" viewBox=\"0 0 24 24\" role=\"img\" aria-label=\"camera\">"
            "<rect x=\"2\" y=\"7\" width=\"14\" height=\"10\" rx=\"2\" fill=\"#4a6fa5\"/>"
            "<polygon points=\"16,10 22,7 22,17 16,14\" fill=\"#4a6fa5\"/>"
            "<circle cx=\"9\" cy=\"12\" r=\"3\" fill=\"#fff\"/></svg>");
    if (d.typeCode == QLatin1String("04"))
        return QStringLiteral(
            "<svg class=\"icon\" viewBox=\"0 0 24 24\" role=\"img\" aria-label=\"advertising board\">"
            "<rect x=\"2\" y=\"3\" width=\"20\" height=\"14\" rx=\"1\" fill=\"#2d7d46\"/>"
            "<rect x=\"4\" y=\"5\" width=\"16\" height=\"10\" fill=\"#bfe6c9\"/>"
            "<rect x=\"11\" y=\"17\" width=\"2\" height=\"5\" fill=\"#555\"/></svg>");
    return QStringLiteral(
        "<svg class=\"icon\" viewBox=\"0 0 24 24\" role=\"img\" aria-label=\"display board\">"
        "<rect x=\"2\" y=\"4\" width=\"20\" height=\"12\" rx=\"1\" fill=\"#333\"/>"
        "<rect x=\"4\" y=\"6\" width=\"16\" height=\"3\" fill=\"#e33\"/>"
        "<rect x=\"4\" y=\"11\" width=\"16\" height=\"3\" fill=\"#3c3\"/>"
        "<rect x=\"11\" y=\"16\" width=\"2\" height=\"6\" fill=\"#555\"/></svg>");
}

// Takes raw text and escapes it here; text escaped beforehand would show its entities on the page.
// The dash stands for an empty value only.
QString Cell(const QString &text)
{
    return QStringLiteral("<td>") + (text.isEmpty() ? QStringLiteral("-") : E(text)) +
           QStringLiteral("</td>");
}

// Html reads this as Latin-1, so the text must stay plain ASCII. The print rules keep tables, rows
// and pictures from being split between pages.
constexpr const char *kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em;border-bottom:1px solid #999}"
    "table{border-collapse:collapse;width:100%;margin:.5em 0}"
    "th,td{border:1px solid #aaa;padding:3px 6px;text-align:left;font-size:.9em}"
    "th{background:#eee}.icon{width:20px;height:20px;vertical-align:middle;margin-right:4px}"
    ".bad{color:#b00}.shot{max-width:320px;border:1px solid #aaa}"
    "@media print{body{margin:0}h2{page-break-after:avoid}"
    "table,tr,img{page-break-inside:avoid}}";

} // namespace

QByteArray TCommissioningReport::Html(const TReportData &data)
{
    QString h;
    // Only an estimate to save reallocations; the string still grows as needed, for instance for
    // the camera pictures.
    h.reserve(4096 + data.devices.size() * 700);
    const QString made = data.made.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Without a site name the report carries the name of the computer it was made on.
    const QString site = data.site.isEmpty() ? QSysInfo::machineHostName() : data.site;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<title>调试报告 ") +
         E(site) + QStringLiteral(" ") + E(made) + QStringLiteral("</title>\n<style>") +
         QLatin1String(kStyle) + QStringLiteral("</style>\n</head>\n<body>\n");
    h += QStringLiteral("<h1>调试报告</h1>\n<p>") + E(site) + QStringLiteral(" · ") + E(made) +
         QStringLiteral(" · 设备 ") + QString::number(data.devices.size()) +
         QStringLiteral(" 个</p>\n");

    // Devices by the adapter or address list that found them, in the order they came.
    QStringList groups;
    // The map sorts by key, so `groups` remembers the order of first appearance: devices found by
    // B, A, B give the sections B, A. The pointers refer to data.devices, which stays unchanged
    // during the call.
    QMap<QString, QList<const TFoundDevice *>> byGroup;
    for (const TFoundDevice &d : data.devices) {
        // Devices without a finder share one group named "-".
        const QString g = d.foundBy.isEmpty() ? QStringLiteral("-") : d.foundBy;
        if (!byGroup.contains(g))
            groups << g;
        byGroup[g].append(&d);
    }
    h += QStringLiteral("<h2>设备</h2>\n");
    for (const QString &g : groups) {
        h += QStringLiteral("<h3>") + E(g) + QStringLiteral("</h3>\n<table>\n<thead><tr><th>地址</th>"
                                                          "<th>类型</th><th>版本</th><th>车道状态"
                                                          "</th><th>MAC</th><th>端口</th><th>网关"
                                                          "</th></tr></thead>\n<tbody>\n");
        for (const TFoundDevice *d : byGroup[g]) {
            // The first cell is built by hand because Cell would escape the icon's markup. A port
            // of 0 is passed on as empty text and so shows as a dash.
            h += QStringLiteral("<tr><td>") + Icon(*d) + E(d->ip) + QStringLiteral("</td>") +
                 Cell(d->typeName) + Cell(d->edition) + Cell(d->laneState) + Cell(d->mac) +
                 Cell(d->port ? QString::number(d->port) : QString()) + Cell(d->gateway) +
                 QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</tbody>\n</table>\n");
    }

    h += QStringLiteral("<h2>显示屏主板信息 (读取 02)</h2>\n");
    bool anyBoard = false;
    for (const TFoundDevice &d : data.devices) {
        if (!d.IsDisplayBoard())
            continue;
        // The table is opened only at the first display board. The flag later decides between
        // closing the table and writing that there is none, so it must be set before the
        // `continue` below.
        if (!anyBoard)
            h += QStringLiteral("<table>\n<thead><tr><th>地址</th><th>结果</th><th>类型</th>"
                                "<th>版本</th><th>车道状态</th><th>MAC</th><th>掩码</th>"
                                "<th>网关</th><th>端口</th></tr></thead>\n<tbody>\n");
        anyBoard = true;
        const auto it = data.readBack.constFind(d.ip);
        // The end test must come first, as an iterator at the end may not be dereferenced. A board
        // with no entry gets a fixed note, one that did not answer gets its own. The note spans 8
        // columns, which with the address fills the 9 of the heading.
        if (it == data.readBack.constEnd() || !it->answered) {
            const QString note = it == data.readBack.constEnd() ? QStringLiteral("未读取")
                                                                : it->note;
            h += QStringLiteral("<tr><td>") + E(d.ip) +
                 QStringLiteral("</td><td class=\"bad\" colspan=\"8\">") + E(note) +
                 QStringLiteral("</td></tr>\n");
            continue;
        }
        // This row must keep the order and number of the heading's columns: address, result and
        // seven values.
        const TDeviceInfo &i = it->info;
        h += QStringLiteral("<tr><td>") + E(d.ip) + QStringLiteral("</td><td>已读取</td>") +
             Cell(i.typeName) + Cell(i.edition) + Cell(i.laneState) + Cell(i.macAddress) +
             Cell(i.subnetMask) + Cell(i.gateway) +
             Cell(i.port ? QString::number(i.port) : QString()) + QStringLiteral("</tr>\n");
    }
    h += anyBoard ? QStringLiteral("</tbody>\n</table>\n") : QStringLiteral("<p>无</p>\n");

    h += QStringLiteral("<h2>白名单下载</h2>\n");
    if (data.downloads.isEmpty()) {
        h += QStringLiteral("<p>本次运行未下载白名单</p>\n");
    } else {
        h += QStringLiteral("<table>\n<thead><tr><th>时间</th><th>设备</th><th>文件</th><th>编码"
                            "</th><th>行数</th><th>成功</th><th>总数</th><th>结果</th></tr>"
                            "</thead>\n<tbody>\n");
        // The counts are turned into text even at 0, so a download of no rows shows "0", not a
        // dash.
        for (const TWhiteListRecord &r : data.downloads)
            h += QStringLiteral("<tr>") +
                 Cell(r.when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) + Cell(r.board) +
                 Cell(r.file) + Cell(r.encoding) + Cell(QString::number(r.rows)) +
                 Cell(QString::number(r.downloaded)) + Cell(QString::number(r.total)) +
                 Cell(r.summary) + QStringLiteral("</tr>\n");
        h += QStringLiteral("</tbody>\n</table>\n");
    }

    // With no cameras the whole section is left out, heading included, unlike the sections above.
    if (!data.cameras.isEmpty()) {
        h += QStringLiteral("<h2>相机</h2>\n");
        for (const TCameraShot &c : data.cameras) {
            h += QStringLiteral("<figure><figcaption>") + E(c.ip) +
                 QStringLiteral("</figcaption>");
            // The picture is embedded as Base64, four characters for every three bytes, so large
            // shots dominate the size of the page. The bytes are not examined, only labelled as
            // JPEG.
            if (c.jpeg.isEmpty())
                h += QStringLiteral("<p>无抓拍</p>");
            else
                h += QStringLiteral("<img class=\"shot\" alt=\"") + E(c.ip) +
                     QStringLiteral("\" src=\"data:image/jpeg;base64,") +
                     QString::fromLatin1(c.jpeg.toBase64()) + QStringLiteral("\">");
            h += QStringLiteral("</figure>\n");
        }
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

namespace {
// Guards g_journal; each of the three methods below holds it for its whole body, so they may be
// called from different threads.
std::mutex g_journalLock;
QList<TWhiteListRecord> g_journal;
constexpr qsizetype kJournalMax = 10000;
} // namespace

void TRunJournal::Add(const TWhiteListRecord &record)
{
    std::lock_guard lock(g_journalLock);
    // Room is made before appending, so the list never exceeds kJournalMax: record 10001 pushes
    // out the oldest.
    if (g_journal.size() >= kJournalMax)
        g_journal.removeFirst();
    g_journal.append(record);
}

QList<TWhiteListRecord> TRunJournal::Downloads()
{
    std::lock_guard lock(g_journalLock);
    // The caller gets its own list, made while the lock is held, and can walk it without locking.
    // Later Add or Clear calls do not change it.
    return g_journal;
}

void TRunJournal::Clear()
{
    std::lock_guard lock(g_journalLock);
    g_journal.clear();
}
