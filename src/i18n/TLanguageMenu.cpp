/*
 * Offers the interface language as a submenu and keeps the pick in an ini file. Attach builds a
 * new menu at each request, so AddChoices reads the file again and the tick follows the last
 * stored pick. A pick goes to Choose, which writes the setting and shows a notice; the translators
 * already loaded are not touched.
 */
#include "i18n/TLanguageMenu.h"

#include "i18n/TLanguage.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <optional>

namespace {

void Choose(QWidget *parent, const QString &settingsFile, std::optional<TLanguage::TChoice> choice)
{
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    {
        // The inner block ends the life of the settings object, which writes the change to the
        // file before the notice appears.
        QSettings settings(settingsFile, QSettings::IniFormat);
        TLanguage::Store(settings, choice);
    }
    auto *box = new QMessageBox(QMessageBox::Information, parent->window()->windowTitle(),
                                QCoreApplication::translate("TLanguageMenu",
                                                            "界面语言将在下次启动时更改。"),
                                QMessageBox::Ok, parent->window());
    box->setTextFormat(Qt::PlainText);
    // show() returns at once, so the box must outlive this function; it deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

} // namespace

void TLanguageMenu::AddChoices(QMenu *menu, QWidget *parent, const QString &settingsFile)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    const std::optional<TLanguage::TChoice> stored = TLanguage::FromSettings(settings);
    QMenu *sub = menu->addMenu(QCoreApplication::translate("TLanguageMenu", "界面语言"));
    // The group is exclusive by default, so one entry is ticked at a time; it is deleted with the
    // submenu.
    auto *group = new QActionGroup(sub);
    const struct
    {
        QString caption;
        std::optional<TLanguage::TChoice> choice;
    } entries[] = {
        {QCoreApplication::translate("TLanguageMenu", "跟随系统"), std::nullopt},
        // The names of the languages are shown in their own language.
        {QStringLiteral("中文"), TLanguage::TChoice::Chinese}, // notr
        {QStringLiteral("English"), TLanguage::TChoice::English},
    };
    // Turns null when the widget is destroyed, which the handler tests before using it.
    QPointer<QWidget> owner(parent);
    for (const auto &entry : entries) {
        QAction *action = sub->addAction(entry.caption);
        action->setCheckable(true);
        // Two empty optionals are equal, so "跟随系统" is ticked when the setting is missing, empty or
        // unknown.
        action->setChecked(stored == entry.choice);
        group->addAction(action);
        // Copied for the handler, since the entries are gone when it runs.
        const auto choice = entry.choice;
        QObject::connect(action, &QAction::triggered, parent, [owner, settingsFile, choice] {
            if (owner)
                Choose(owner, settingsFile, choice);
        });
    }
}

void TLanguageMenu::Attach(QWidget *widget, const QString &settingsFile)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [widget, settingsFile](const QPoint &at) {
                         // exec() blocks until the menu closes, so a menu on the stack lives long
                         // enough for the handler of the chosen entry.
                         QMenu menu(widget);
                         AddChoices(&menu, widget, settingsFile);
                         menu.exec(widget->mapToGlobal(at));
                     });
}
