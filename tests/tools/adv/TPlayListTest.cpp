/*
 * Checks the way of a play list to playlist.xml and back: the exact text Write produces, how Read
 * decodes a file and fills both its text and its entries, which input it refuses, and which folder
 * is used. Files are written to temporary folders. The encoding and bounds tests run tables of
 * cases, storing raw bytes with WritePlayList and passing them through Read.
 */
#include "tools/adv/TPlayList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TPlayListTest, WritesTheSampleAndReadsItBack)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(TPlayList::Write(dir.path(), TPlayList::Sample(), &error)) << error.toStdString();
    // Written again over an existing file.
    ASSERT_TRUE(TPlayList::Write(dir.path(), TPlayList::Sample(), &error)) << error.toStdString();

    QFile file(QDir(dir.path()).filePath(QStringLiteral("playlist.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the whole text pins down the indent, the attribute order and the final newline. As
    // the list was written twice, it also shows that the second write replaced the first instead
    // of adding to it.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PlayFilesList>\n"
                             "    <file name=\"视频3.mp4\" priority=\"1\" start=\"00:00\" end=\"23:59\"/>\n"
                             "    <file name=\"广告2.f4v\" priority=\"2\" start=\"00:00\" end=\"23:59\"/>\n"
                             "</PlayFilesList>\n"));

    QString document;
    QList<TPlayList::TEntry> entries;
    ASSERT_TRUE(TPlayList::Read(dir.path(), &document, &entries, &error));
    // Read hands back the text of the file beside the parsed entries. The values stay strings, so
    // the priority is "2", not a number.
    EXPECT_TRUE(document.startsWith(QStringLiteral("<?xml")));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].name, QStringLiteral("广告2.f4v"));
    EXPECT_EQ(entries[1].priority, QStringLiteral("2"));
    EXPECT_EQ(entries[1].end, QStringLiteral("23:59"));
}

TEST(TPlayListTest, MissingOrBrokenFileIsAnError)
{
    QTemporaryDir dir;
    QString document, error;
    QList<TPlayList::TEntry> entries;
    // The folder is still empty here, so this is the case of the missing file.
    EXPECT_FALSE(TPlayList::Read(dir.path(), &document, &entries, &error));
    EXPECT_FALSE(error.isEmpty());

    QFile file(QDir(dir.path()).filePath(QStringLiteral("playlist.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<PlayFilesList><file name=\"a\"></PlayFilesList>");
    file.close();
    // Drops the message of the first read, so that the check below sees only the new one.
    error.clear();
    EXPECT_FALSE(TPlayList::Read(dir.path(), &document, &entries, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 1"))) << error.toStdString();
    EXPECT_TRUE(entries.isEmpty());
}

TEST(TPlayListTest, FolderIsTheDataFolderNeverBesideTheProgram)
{
    // The build folder beside the test program is writable: it must still not be used.
    QTemporaryDir dir;
    // Read before it is changed, as the environment belongs to the whole process and not just to
    // this test.
    const QByteArray old = qgetenv("KQ_DATA_DIR");
    qputenv("KQ_DATA_DIR", (dir.path() + QStringLiteral("/data")).toUtf8());
    // The test has not made this folder: Folder has to create it as well as name it.
    EXPECT_EQ(TPlayList::Folder(), dir.path() + QStringLiteral("/data"));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/data")).isDir());
    // Without the variable: the per-user data folder (here under a private XDG_DATA_HOME).
    qunsetenv("KQ_DATA_DIR");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/xdg")).toUtf8());
    const QString folder = TPlayList::Folder();
    EXPECT_NE(folder, QCoreApplication::applicationDirPath());
    // The slash at the end of the prefix asks for a folder below xdg, not xdg itself.
    EXPECT_TRUE(folder.startsWith(dir.path() + QStringLiteral("/xdg/"))) << folder.toStdString();
    qputenv("XDG_DATA_HOME", oldXdg);
    qputenv("KQ_DATA_DIR", old);
}

namespace {

// Takes bytes, not text, so that a case can hold any encoding or broken input. Opening write-only
// empties the file, so a short case keeps nothing of a longer one before it. The file is closed on
// return, ready for Read; false means it could not be opened or not everything was written.
bool WritePlayList(const QString &folder, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(QStringLiteral("playlist.xml")));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// One document in five encodings must give the same entry each time.
TEST(TPlayListTest, ReadInItsDeclaredEncoding)
{
    const QString text = QStringLiteral("<PlayFilesList>\n<file name=\"视频3.mp4\" priority=\"1\" "
                                        "start=\"00:00\" end=\"23:59\"/>\n</PlayFilesList>\n");
    const auto declared = [&](const char *encoding) {
        return QString(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n")
                           .arg(QLatin1String(encoding)) +
                       text);
    };
    // Splits each 16-bit unit into two bytes: 视 is U+89C6 and becomes C6 89 in little-endian
    // order, 89 C6 in big-endian.
    const auto utf16 = [](const QString &s, bool littleEndian, bool bom) {
        QByteArray out = bom ? (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF"))
                             : QByteArray();
        for (const QChar c : s) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
        }
        return out;
    };
    // GBK bytes of the document, made from the UTF-8 text: 视 is C A D3, 频 is C6 B5.
    QByteArray gbk = declared("GBK").toUtf8();
    // Only the two Chinese characters need replacing, since GBK and UTF-8 write ASCII with the
    // same bytes.
    gbk.replace("视频", "\xCA\xD3\xC6\xB5");
    QByteArray gb2312 = gbk;
    // This variant also puts the name in lower case and single quotes, which the declaration may
    // use too.
    gb2312.replace("encoding=\"GBK\"", "encoding='gb2312'");
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString document; // as shown
    };
    // The name UTF-16 does not tell the byte order, and the big-endian case has no mark to tell it
    // either. The expected texts hold no byte order mark, and the declaration stays as it was
    // written.
    const Case cases[] = {
        {"GBK", gbk, declared("GBK")},
        {"GB2312", gb2312, declared("GBK").replace(QStringLiteral("\"GBK\""), QStringLiteral("'gb2312'"))},
        {"UTF-16LE with a byte order mark", utf16(declared("UTF-16"), true, true), declared("UTF-16")},
        {"UTF-16BE without one", utf16(declared("UTF-16"), false, false), declared("UTF-16")},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + declared("UTF-8").toUtf8(), declared("UTF-8")},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WritePlayList(dir.path(), c.bytes));
        QString document, error;
        QList<TPlayList::TEntry> entries;
        ASSERT_TRUE(TPlayList::Read(dir.path(), &document, &entries, &error)) << error.toStdString();
        EXPECT_EQ(document, c.document);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].name, QStringLiteral("视频3.mp4"));
        EXPECT_EQ(entries[0].end, QStringLiteral("23:59"));
    }
}

TEST(TPlayListTest, ReadingIsBounded)
{
    // One element with 20,000 attributes (under the size bound): read in one pass.
    QByteArray many = "<PlayFilesList><file name=\"a\"";
    // The names are numbered because XML allows no attribute twice in an element. Each takes 5
    // bytes plus its digits, so 20,000 come to about 189,000 bytes, under 256 KiB (262,144), while
    // 200,000 come to about 2.1 million.
    for (int i = 0; i < 20000; ++i)
        many += " a" + QByteArray::number(i) + "=\"\"";
    QByteArray many200k = many;
    for (int i = 20000; i < 200000; ++i)
        many200k += " a" + QByteArray::number(i) + "=\"\"";
    many += "/></PlayFilesList>";
    many200k += "/></PlayFilesList>";
    QByteArray entries1001 = "<PlayFilesList>";
    // One more than the limit, at only about 4 KB, so the size bound cannot be what refuses it.
    for (int i = 0; i < 1001; ++i)
        entries1001 += "<f/>";
    entries1001 += "</PlayFilesList>";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *error; // empty: read
    };
    // The unknown encoding is named in lower case in the message, however it was declared. FF
    // cannot begin a GBK character. The document type is refused even though its entity is not
    // used anywhere.
    const Case cases[] = {
        {"20,000 attributes", many, ""},
        {"200,000 attributes", many200k, "larger than 256 KiB"},
        {"1,001 entries", entries1001, "more than 1000 entries"},
        {"an encoding it does not read", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><a/>",
         "the encoding \"ebcdic\" is not one this tool reads"},
        {"not GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><a b=\"\xFF\xFF\"/>", "is not GBK text"},
        {"a document type", "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", "declares a document type"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WritePlayList(dir.path(), c.bytes));
        QString document, error;
        QList<TPlayList::TEntry> entries;
        const bool ok = TPlayList::Read(dir.path(), &document, &entries, &error);
        // A case with no error text must be read; since contains() holds for an empty text, the
        // next check matters only for the refused ones.
        EXPECT_EQ(ok, *c.error == '\0') << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        // A refusal leaves no partial result: with 1,001 entries the list must be empty, not hold
        // the first 1,000.
        if (ok)
            EXPECT_EQ(entries.size(), 1);
        else
            EXPECT_TRUE(entries.isEmpty());
    }
}
