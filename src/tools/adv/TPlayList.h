#pragma once

#include <QList>
#include <QString>

// The sample play list "playlist.xml" of the advertising tool: written and read in the data
// folder (TDataFolder: KQ_DATA_DIR, the setting DataFolder, else the per-user data folder),
// never beside the program. XML 1.0, UTF-8, indented; root PlayFilesList; one element `file` per entry
// with the attributes name, priority, start and end, in that order.
//
// Plain functions; any thread. Errors come back as text, never as exceptions.
class TPlayList final
{
public:
    struct TEntry
    {
        QString name, priority, start, end;
    };

    static constexpr const char *FileName = "playlist.xml";

    // The two entries the tool writes: "视频3.mp4" 1 and "广告2.f4v" 2, both 00:00 to 23:59.
    static QList<TEntry> Sample();

    // The data folder (made when missing).
    static QString Folder();

    // Writes the entries to folder/playlist.xml, replacing it. False with *error.
    static bool Write(const QString &folder, const QList<TEntry> &entries, QString *error);
    // The largest play list read, and the most entries.
    static constexpr qint64 MaxBytes = 256 * 1024;
    static constexpr qsizetype MaxEntries = 1000;

    // Reads folder/playlist.xml: the whole document text, and each child element of the root
    // in order. The text is read in the encoding its byte order mark, its first bytes or its
    // declaration name (UTF-8, UTF-16, GBK/GB2312/GB18030, ISO-8859-1); the parse is linear in
    // the file (however many attributes an element has). False with *error when it is missing,
    // larger than MaxBytes, has more than MaxEntries entries, is in another encoding, declares
    // a document type, or is not well-formed XML.
    static bool Read(const QString &folder, QString *document, QList<TEntry> *entries,
                     QString *error);
};
