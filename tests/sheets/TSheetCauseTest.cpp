// The readers' causes in the window's words: Chinese in the Chinese interface (no English left
// in the message, whatever broke), as they came in the English one, and as they came for
// ledctl and the log (Error()).
#include "sheets/TSheetCause.h"
#include "tools/whitelist/TWhiteListImport.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString Fixture(const char *name)
{
    return QString::fromStdString(kqtest::Fixture(std::string("whitelist/") + name));
}

// The Latin words of a message other than the file's path, the quoted names of the file's own
// parts and the names a Chinese text keeps (encodings, kinds of file, units).
QStringList EnglishWords(QString message, const QString &path)
{
    message.remove(path);
    // names inside the file (parts, cells) stay as they are
    message.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QStringList kept{QStringLiteral("UTF"), QStringLiteral("GBK"), QStringLiteral("MiB"),
                                  QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("ods"),
                                  QStringLiteral("csv"), QStringLiteral("zip"), QStringLiteral("XML"),
                                  QStringLiteral("kq_xlsread"), QStringLiteral("xlsread")};
    QStringList found;
    for (auto it = word.globalMatch(message); it.hasNext();) {
        const QString w = it.next().captured();
        if (!kept.contains(w))
            found << w;
    }
    return found;
}

} // namespace

TEST(TSheetCause, BrokenFilesAreExplainedInChineseAndLoggedAsTheReaderSaidIt)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    QDir(dir.path()).mkdir(QStringLiteral("folder.csv"));
    // A pipe with no writer: opening it for reading would wait for one for ever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray cfb(1024, '\0');
    cfb.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    const struct
    {
        QString path;
        const char *chinese; // a part of the message, or none
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.csv")), "文件不存在"},
        {dir.filePath(QStringLiteral("folder.csv")), nullptr},
        {pipe, "不是普通文件"},
        {QStringLiteral("/dev/zero"), "不是普通文件"},
        {write("binary.csv", QByteArray("京A12345,2027-01-01\n\0\0\0", 23)), "二进制数据"},
        {write("bom.csv", QByteArray("\xEF\xBB\xBF\xFF\xFE\xFD\xFC,x\n\xFF\xFF\xFF,y\n")), "UTF-8"},
        {write("text.xlsx", "not a workbook"), "不是 .xlsx 工作簿"},
        {write("text.ods", "not a workbook"), "不是 .ods 工作簿"},
        {write("damaged.xls", cfb), "不是可读取的 .xls 工作簿"},
        {write("plates.doc", "x"), "不支持的文件类型"},
        {Fixture("corrupt.xlsx"), nullptr},
        {Fixture("corrupt.xls"), nullptr},
        {Fixture("hostile/f12_flipped_bit.xlsx"), nullptr},
    };
    for (const auto &c : cases) {
        TWhiteListImport import;
        ASSERT_FALSE(import.Import(c.path)) << c.path.toStdString();
        EXPECT_TRUE(import.Error().startsWith(QStringLiteral("Cannot read \"") + c.path))
            << import.Error().toStdString();
        const QString message = import.Message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("无法读取文件 \"") + c.path)) << message.toStdString();
        EXPECT_EQ(EnglishWords(message, c.path), QStringList())
            << message.toStdString() << " for " << import.Error().toStdString();
        if (c.chinese) {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.chinese))) << message.toStdString();
        }
    }
}

TEST(TSheetCause, PartsAndNestedCausesAreCarriedOver)
{
    const struct
    {
        const char *cause;
        const char *shown;
    } cases[] = {
        {"cell B7: refers to shared string 99, which the workbook does not have",
         "单元格 B7: 引用了工作簿中没有的共享字符串 99"},
        {"not a readable .xls workbook (the workbook's directory is damaged)",
         "不是可读取的 .xls 工作簿 (工作簿的目录已损坏)"},
        {"the part \"xl/%1%2.xml\" is damaged (checksum)", "部分 \"xl/%1%2.xml\" 已损坏"},
        {"the part \"xl/worksheets/sheet1.xml\" is not well-formed XML (line 3: mismatched tag)",
         "部分 \"xl/worksheets/sheet1.xml\" 不是格式正确的 XML (第 3 行)"},
        {"something no reader says", "文件已损坏或是无法识别的格式"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSheetCause::Local(QString::fromUtf8(c.cause)), QString::fromUtf8(c.shown)) << c.cause;
}

TEST(TSheetCause, TheEnglishInterfaceShowsTheCauseAsItCame)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral("ledconf_en"),
                             QString::fromStdString(kqtest::BinDir()) + QStringLiteral("/../translations")));
    QCoreApplication::installTranslator(&english);
    const QString cause = QStringLiteral("cell B7: refers to shared string 99, which the workbook does not have");
    EXPECT_EQ(TSheetCause::Local(cause), cause);
    QCoreApplication::removeTranslator(&english);
    EXPECT_NE(TSheetCause::Local(cause), cause);
}
