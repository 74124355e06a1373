#include "tools/adv/TPlayList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PlayFilesList>\n"
                             "    <file name=\"视频3.mp4\" priority=\"1\" start=\"00:00\" end=\"23:59\"/>\n"
                             "    <file name=\"广告2.f4v\" priority=\"2\" start=\"00:00\" end=\"23:59\"/>\n"
                             "</PlayFilesList>\n"));

    QString document;
    QList<TPlayList::TEntry> entries;
    ASSERT_TRUE(TPlayList::Read(dir.path(), &document, &entries, &error));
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
    EXPECT_FALSE(TPlayList::Read(dir.path(), &document, &entries, &error));
    EXPECT_FALSE(error.isEmpty());

    QFile file(QDir(dir.path()).filePath(QStringLiteral("playlist.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<PlayFilesList><file name=\"a\"></PlayFilesList>");
    file.close();
    error.clear();
    EXPECT_FALSE(TPlayList::Read(dir.path(), &document, &entries, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 1"))) << error.toStdString();
    EXPECT_TRUE(entries.isEmpty());
}

TEST(TPlayListTest, FolderBesideTheProgramWhenWritable)
{
    // Tests run as programs of the build folder, which is writable.
    EXPECT_EQ(TPlayList::Folder(), QCoreApplication::applicationDirPath());
}
