// The interface language: which one the arguments, the setting and the locale give, and the
// English translation that the build makes for ledconf (the device names it shows).
#include "i18n/TLanguage.h"
#include "transport/TDeviceInfo.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

using TChoice = TLanguage::TChoice;

// fromUtf8 and not fromLatin1, because Chinese device names go through here as well as plain
// codes.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(TLanguage, LocaleGivesTheLanguage)
{
    // A Chinese locale of any region listed gives Chinese, and so does "C", the locale of an
    // environment without language settings. The others give English, Japanese included: there is
    // no third language to fall back to.
    const struct
    {
        const char *locale;
        TChoice choice;
    } cases[] = {
        {"zh_CN", TChoice::Chinese}, {"zh_TW", TChoice::Chinese}, {"zh_HK", TChoice::Chinese},
        {"C", TChoice::Chinese},     {"en_US", TChoice::English}, {"en_GB", TChoice::English},
        {"de_DE", TChoice::English}, {"ja_JP", TChoice::English},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(TLanguage::FromLocale(QLocale(S(c.locale))), c.choice);
    }
}

TEST(TLanguage, ArgumentIsTakenOut)
{
    // Each case has the command line before and after, the value taken out and whether an error is
    // reported. The value comes back as typed ("EN" stays "EN"), and both "--lang en" and
    // "--lang=en" forms are taken from any place before "--".
    const struct
    {
        QStringList in;
        QStringList out;
        const char *value;
        bool error;
    } cases[] = {
        {{S("ledconf")}, {S("ledconf")}, "", false},
        {{S("ledconf"), S("--lang"), S("en")}, {S("ledconf")}, "en", false},
        {{S("ledconf"), S("--lang=zh"), S("10.0.0.5")}, {S("ledconf"), S("10.0.0.5")}, "zh", false},
        {{S("ledconf"), S("10.0.0.5"), S("--lang"), S("EN")}, {S("ledconf"), S("10.0.0.5")}, "EN", false},
        {{S("ledconf"), S("--lang")}, {S("ledconf")}, "", true},
        {{S("ledconf"), S("--lang"), S("fr")}, {S("ledconf")}, "", true},
        {{S("ledconf"), S("--lang=")}, {S("ledconf")}, "", true},
        // After "--" everything is an argument of the program.
        {{S("ledconf"), S("--"), S("--lang"), S("en")}, {S("ledconf"), S("--"), S("--lang"), S("en")}, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.join(QLatin1Char(' ')).toStdString());
        // A copy, because TakeArgument removes the option from the list it is given.
        QStringList arguments = c.in;
        QString error;
        EXPECT_EQ(TLanguage::TakeArgument(arguments, &error), S(c.value));
        // Only the presence of an error text is compared, not its wording.
        EXPECT_EQ(!error.isEmpty(), c.error) << error.toStdString();
        // After an error the list that is left is not checked, so the "out" column of those cases
        // binds nothing.
        if (!c.error) {
            EXPECT_EQ(arguments, c.out);
        }
    }
}

TEST(TLanguage, ArgumentBeatsSettingBeatsLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is new, so the settings start without a language and the first checks see the
    // locale alone.
    QSettings settings(dir.filePath(S("ledconf.ini")), QSettings::IniFormat);
    const QLocale german(S("de_DE"));
    const QLocale chinese(S("zh_CN"));

    // An empty argument means that none was given, which is also what TakeArgument returns without
    // the option.
    EXPECT_EQ(TLanguage::Choose({}, settings, german), TChoice::English);
    EXPECT_EQ(TLanguage::Choose({}, settings, chinese), TChoice::Chinese);
    EXPECT_EQ(TLanguage::Choose(S("zh"), settings, german), TChoice::Chinese);

    // From here the locale passed in is the opposite of the stored language, so a result taken
    // from the locale by mistake would show.
    TLanguage::Store(settings, TChoice::English);
    EXPECT_EQ(settings.value(S("language")).toString(), S("en"));
    EXPECT_EQ(TLanguage::Choose({}, settings, chinese), TChoice::English);
    EXPECT_EQ(TLanguage::Choose(S("zh"), settings, chinese), TChoice::Chinese);

    TLanguage::Store(settings, TChoice::Chinese);
    EXPECT_EQ(TLanguage::Choose({}, settings, german), TChoice::Chinese);
    EXPECT_EQ(TLanguage::Choose(S("en"), settings, german), TChoice::English);

    // Following the locale again; a value that is neither language is ignored.
    TLanguage::Store(settings, std::nullopt);
    EXPECT_EQ(TLanguage::Choose({}, settings, german), TChoice::English);
    // Written straight to the key, since Store accepts only a choice or nothing.
    settings.setValue(S("language"), S("klingon"));
    EXPECT_EQ(TLanguage::Choose({}, settings, chinese), TChoice::Chinese);
}

// The built translation is found from KQ_TRANSLATIONS_DIR and installs; the device names of
// the list translate to the English names ledctl prints.
TEST(TLanguage, EnglishTranslationOfTheDeviceNames)
{
    const QString folder = QString::fromStdString(kqtest::BinDir()) + S("/../translations");
    // Checked apart from Install, so that an unbuilt translation is reported with its folder and
    // not just as a failed install.
    ASSERT_TRUE(QFile::exists(folder + S("/ledconf_en.qm"))) << folder.toStdString();
    // Set before Install, which looks the folder up from the environment. The variable belongs to
    // the process and stays set after this test.
    qputenv("KQ_TRANSLATIONS_DIR", QDir::cleanPath(folder).toUtf8());
    {
        // The inner block ends this object's life before the check that the texts are Chinese
        // again.
        TLanguage language;
        ASSERT_TRUE(language.Install(TChoice::English, S("ledconf")));
        EXPECT_EQ(language.Current(), TChoice::English);
        for (const char *code : {"00", "01", "02", "03", "04", "05"}) {
            SCOPED_TRACE(code);
            const QString chinese = TDeviceInfo::TypeNameOf(S(code));
            // translate gives back the source text when it finds no entry, so a device name
            // without a translation fails here as Chinese compared with English.
            EXPECT_EQ(QCoreApplication::translate("TDeviceInfo", chinese.toUtf8().constData()),
                      TDeviceInfo::TypeNameEnOf(S(code)));
        }
        EXPECT_EQ(QCoreApplication::translate("TDeviceInfo", "未授权版"),
                  TDeviceInfo::EditionEnOf(S("00"), S("FF")));
    }
    // Removed again with the object: the sources' Chinese.
    EXPECT_EQ(QCoreApplication::translate("TDeviceInfo", "显示屏主板"), S("显示屏主板"));

    TLanguage chinese;
    EXPECT_TRUE(chinese.Install(TChoice::Chinese, S("ledconf")));
    EXPECT_EQ(chinese.Current(), TChoice::Chinese);
    // Qt's own texts in Chinese (qtbase_zh_CN).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), S("取消"));

    TLanguage missing;
    // Neither the folder nor the program name exists, so Install has nothing to load. It must
    // return false and leave Current at Chinese, the language of the source texts.
    qputenv("KQ_TRANSLATIONS_DIR", "/nonexistent");
    EXPECT_FALSE(missing.Install(TChoice::English, S("no-such-program")));
    EXPECT_EQ(missing.Current(), TChoice::Chinese);
}
