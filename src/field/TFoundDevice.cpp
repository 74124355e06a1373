/*
 * Flattens a decoded device answer into a plain row and turns a list of rows into bytes for a
 * file. Csv is the clipboard text with a byte order mark before it, so a change to the columns
 * there reaches both. Json is built on its own and carries more, among it the raw codes and the
 * English names. Write takes finished bytes and knows nothing of their format.
 */
#include "field/TFoundDevice.h"

#include "net/TNetInterfaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

TFoundDevice TFoundDevice::FromInfo(const TDeviceInfo &info, const QString &foundBy)
{
    TFoundDevice d;
    d.ip = info.ipAddress;
    d.typeCode = info.typeCode;
    d.typeName = info.typeName;
    d.editionCode = info.editionCode;
    d.edition = info.edition;
    d.laneStateCode = info.laneStateCode;
    d.laneState = info.laneState;
    d.mac = info.macAddress;
    d.port = info.port;
    d.gateway = info.gateway;
    d.mask = info.subnetMask;
    d.foundBy = foundBy;
    return d;
}

bool TFoundDevice::IsCamera() const
{
    // The kind is read from the name, not from the type code: "004相机" matches, so a changed
    // spelling in the decoder would stop cameras from being recognised here.
    return typeName.contains(QStringLiteral("相机"));
}

bool TFoundDevice::IsDisplayBoard() const
{
    return typeCode == QLatin1String("00") || typeCode == QLatin1String("01") ||
           typeCode == QLatin1String("02") || typeCode == QLatin1String("03");
}

namespace {

// The apostrophe is added before the quoting, so it ends up inside the quotes: =1,2 becomes
// "'=1,2".
QString CsvCell(QString text)
{
    // A cell beginning like a formula is shown as text by the spreadsheet.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // A quote inside a quoted cell is doubled: a"b becomes "a""b". The text is this function's own
    // copy, so changing it in place leaves the row as it was.
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return text;
}

} // namespace

QString TDeviceExport::ClipboardText(const TFoundDevices &devices)
{
    QString out = QStringLiteral("ip,type,edition,laneState,mac,port,gateway,foundBy\r\n");
    for (const TFoundDevice &d : devices) {
        // The order of the cells must match the header line above. Port 0 gives an empty cell.
        const QStringList cells{d.ip,  d.typeName, d.edition, d.laneState, d.mac,
                                d.port ? QString::number(d.port) : QString(), d.gateway,
                                d.foundBy};
        QStringList quoted;
        for (const QString &c : cells)
            quoted << CsvCell(c);
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

QByteArray TDeviceExport::Csv(const TFoundDevices &devices)
{
    // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding
    // and show the Chinese names correctly.
    return QByteArray("\xEF\xBB\xBF") + ClipboardText(devices).toUtf8();
}

QByteArray TDeviceExport::Json(const TFoundDevices &devices)
{
    QJsonArray array;
    // The English texts are not part of a row; they are looked up from the codes here. Port 0 is
    // written as the number 0, unlike the empty cell of the CSV.
    for (const TFoundDevice &d : devices)
        array.append(QJsonObject{{QStringLiteral("ip"), d.ip},
                                 {QStringLiteral("mask"), d.mask},
                                 {QStringLiteral("gateway"), d.gateway},
                                 {QStringLiteral("mac"), d.mac},
                                 {QStringLiteral("port"), d.port},
                                 {QStringLiteral("typeCode"), d.typeCode},
                                 {QStringLiteral("typeName"), d.typeName},
                                 {QStringLiteral("typeNameEn"), TDeviceInfo::TypeNameEnOf(d.typeCode)},
                                 {QStringLiteral("editionCode"), d.editionCode},
                                 {QStringLiteral("edition"), d.edition},
                                 {QStringLiteral("editionEn"),
                                  TDeviceInfo::EditionEnOf(d.typeCode, d.editionCode)},
                                 {QStringLiteral("laneStateCode"), d.laneStateCode},
                                 {QStringLiteral("laneState"), d.laneState},
                                 {QStringLiteral("laneStateEn"), TDeviceInfo::LaneStateEnOf(d.laneStateCode)},
                                 {QStringLiteral("foundBy"), d.foundBy}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool TDeviceExport::Write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Only commit() puts the temporary file in the place of the target. When an earlier step
    // fails, the file object drops its temporary file and a file already at the path keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString TDeviceExport::AdapterFor(const QString &ip)
{
    return QString::fromLocal8Bit(TNetInterfaces::AdapterFor(ip.toStdString()));
}
