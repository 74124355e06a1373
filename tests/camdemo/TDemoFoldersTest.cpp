/*
 * Checks how plate texts become file names and where the demo's files go. Unsafe characters are
 * dropped from a name, a name already taken gets a number, and a leading dash or underscore is
 * removed. The file tests create real files in a temporary folder, so the result of one call
 * depends on the files left by the calls before it.
 */
#include "camdemo/TDemoFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TDemoFolders, PlatesBecomeSafeNames)
{
    struct TCase { const char *plate; const char *name; };
    // Separators, dots, spaces and control characters go, while Chinese characters, dashes and
    // underscores stay. Nothing may be left at all, as in the fifth case, and an overlong plate is
    // cut.
    const TCase cases[] = {{"京A12345", "京A12345"},      {"../../etc/passwd", "etcpasswd"},
                           {"a/b\\c", "abc"},               {"粤B 123-4_5", "粤B123-4_5"},
                           {"\x01\x7f", ""},                {"无车牌", "无车牌"},
                           {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}};
    for (const TCase &c : cases)
        EXPECT_EQ(TDemoFolders::SafeName(QString::fromUtf8(c.plate)), QString::fromUtf8(c.name)) << c.plate;
}

TEST(TDemoFolders, ANameThatExistsGetsANumber)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // The file is closed when the lambda returns but stays on disk, so the same stem collides on
    // the next call and gets _1, then _2. An empty result means that no open file came back.
    const auto make = [&](const QString &in, const QString &stem) {
        const std::unique_ptr<QFile> file = TDemoFolders::CreateUniqueFile(in, stem, QStringLiteral(".jpg"));
        return file && file->isOpen() ? file->fileName() : QString();
    };
    EXPECT_EQ(make(base, QStringLiteral("京A1_20240506123456")), base + QStringLiteral("京A1_20240506123456.jpg"));
    EXPECT_EQ(make(base, QStringLiteral("京A1_20240506123456")), base + QStringLiteral("京A1_20240506123456_1.jpg"));
    EXPECT_EQ(make(base, QStringLiteral("京A1_20240506123456")), base + QStringLiteral("京A1_20240506123456_2.jpg"));
    EXPECT_TRUE(make(base + QStringLiteral("missing/"), QStringLiteral("x")).isEmpty());
}

TEST(TDemoFolders, NamesStartWithALetterOrDigit)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    struct TCase { const char *stem, *name; };
    // The order matters: "-_-" has nothing left after stripping and takes picture.jpg, so the
    // empty stem that follows must get picture_1.jpg.
    const TCase cases[] = {{"-0001_A12345", "0001_A12345.jpg"}, {"_20260504", "20260504.jpg"},
                           {"--rf", "rf.jpg"},                  {"-_-", "picture.jpg"},
                           {"", "picture_1.jpg"},               {"京A1", "京A1.jpg"}};
    for (const TCase &c : cases) {
        const std::unique_ptr<QFile> file =
            TDemoFolders::CreateUniqueFile(base, QString::fromUtf8(c.stem), QStringLiteral(".jpg"));
        ASSERT_TRUE(file) << c.stem;
        EXPECT_EQ(file->fileName(), base + QString::fromUtf8(c.name)) << c.stem;
    }
}

TEST(TDemoFolders, FoldersAreMadeInTheDataFolder)
{
    QTemporaryDir dir;
    qputenv("KQ_CAMDEMO_DATA_DIR", dir.path().toUtf8());
    for (const char *name : {"Result", "Snap", "Video", "Query"}) {
        const QString made = TDemoFolders::Ensure(QString::fromLatin1(name));
        EXPECT_EQ(made, dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('/'));
        EXPECT_TRUE(QDir(made).exists()) << name;
    }
    // The variable belongs to the whole process; left set, it would point later tests at a deleted
    // folder.
    qunsetenv("KQ_CAMDEMO_DATA_DIR");
}
