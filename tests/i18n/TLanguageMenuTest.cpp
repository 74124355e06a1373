// The language setting's menu: the stored choice is checked, a choice is written to the
// program's settings file (made when missing) and read back by TLanguage.
#include "i18n/TLanguage.h"
#include "i18n/TLanguageMenu.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QList<QAction *> Choices(QMenu &menu)
{
    return menu.actions().at(0)->menu()->actions();
}

} // namespace

TEST(TLanguageMenu, TheChoiceIsStoredAndShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ledconf/ledconf.ini"));
    QWidget window;

    QMenu first;
    TLanguageMenu::AddChoices(&first, &window, file);
    QList<QAction *> choices = Choices(first);
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices.at(1)->text(), QStringLiteral("中文"));
    EXPECT_EQ(choices.at(2)->text(), QStringLiteral("English"));
    // Nothing stored: the locale decides.
    EXPECT_TRUE(choices.at(0)->isChecked());

    choices.at(2)->trigger();
    {
        const QSettings settings(file, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        EXPECT_EQ(TLanguage::FromSettings(settings), TLanguage::TChoice::English);
    }

    QMenu second;
    TLanguageMenu::AddChoices(&second, &window, file);
    choices = Choices(second);
    EXPECT_FALSE(choices.at(0)->isChecked());
    EXPECT_TRUE(choices.at(2)->isChecked());

    // Back to following the locale.
    choices.at(0)->trigger();
    const QSettings settings(file, QSettings::IniFormat);
    EXPECT_FALSE(TLanguage::FromSettings(settings).has_value());
}
