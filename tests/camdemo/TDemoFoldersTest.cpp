#include "camdemo/TDemoFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TDemoFolders, PlatesBecomeSafeNames)
{
    struct TCase { const char *plate; const char *name; };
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
    EXPECT_EQ(TDemoFolders::MakeUniqueFile(base, QStringLiteral("京A1_20240506123456"), QStringLiteral(".jpg")),
              base + QStringLiteral("京A1_20240506123456.jpg"));
    EXPECT_EQ(TDemoFolders::MakeUniqueFile(base, QStringLiteral("京A1_20240506123456"), QStringLiteral(".jpg")),
              base + QStringLiteral("京A1_20240506123456_1.jpg"));
    EXPECT_EQ(TDemoFolders::MakeUniqueFile(base, QStringLiteral("京A1_20240506123456"), QStringLiteral(".jpg")),
              base + QStringLiteral("京A1_20240506123456_2.jpg"));
    EXPECT_TRUE(TDemoFolders::MakeUniqueFile(base + QStringLiteral("missing/"), QStringLiteral("x"),
                                             QStringLiteral(".jpg")).isEmpty());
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
    qunsetenv("KQ_CAMDEMO_DATA_DIR");
}
