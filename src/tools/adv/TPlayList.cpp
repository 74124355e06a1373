#include "tools/adv/TPlayList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

QList<TPlayList::TEntry> TPlayList::Sample()
{
    // notr: the sample play list's file names are the board's files
    return {{QStringLiteral("视频3.mp4"), QStringLiteral("1"), QStringLiteral("00:00"),
             QStringLiteral("23:59")},
            {QStringLiteral("广告2.f4v"), QStringLiteral("2"), QStringLiteral("00:00"), // notr
             QStringLiteral("23:59")}};
}

QString TPlayList::Folder()
{
    const QString beside = QCoreApplication::applicationDirPath();
    const QFileInfo info(beside);
    if (!beside.isEmpty() && info.isDir() && info.isWritable())
        return beside;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

bool TPlayList::Write(const QString &folder, const QList<TEntry> &entries, QString *error)
{
    QSaveFile file(QDir(folder).filePath(QLatin1String(FileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("PlayFilesList"));
    for (const TEntry &entry : entries) {
        xml.writeStartElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("name"), entry.name);
        xml.writeAttribute(QStringLiteral("priority"), entry.priority);
        xml.writeAttribute(QStringLiteral("start"), entry.start);
        xml.writeAttribute(QStringLiteral("end"), entry.end);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool TPlayList::Read(const QString &folder, QString *document, QList<TEntry> *entries,
                     QString *error)
{
    QFile file(QDir(folder).filePath(QLatin1String(FileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    entries->clear();
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2) {
                const QXmlStreamAttributes a = xml.attributes();
                entries->append({a.value(QStringLiteral("name")).toString(),
                                 a.value(QStringLiteral("priority")).toString(),
                                 a.value(QStringLiteral("start")).toString(),
                                 a.value(QStringLiteral("end")).toString()});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1: line %2: %3")
                     .arg(file.fileName())
                     .arg(xml.lineNumber())
                     .arg(xml.errorString());
        entries->clear();
        return false;
    }
    *document = QString::fromUtf8(bytes);
    return true;
}
