#pragma once

#include <QString>

class QMenu;
class QWidget;

// The language setting in a window: a context menu on the widget (the title bar of ledconf's
// main window, the main window of camdemo) with "跟随系统" (follow the locale), "中文" and
// "English", the stored choice checked. A choice is written to the program's settings file
// (key "language", see TLanguage) and takes effect at the next start, which a short message
// says. GUI thread.
class TLanguageMenu final
{
public:
    // Shows the menu on right clicks on widget; settings in the INI file settingsFile.
    static void Attach(QWidget *widget, const QString &settingsFile);
    // Adds the three choices to menu (for windows that already have a context menu).
    static void AddChoices(QMenu *menu, QWidget *parent, const QString &settingsFile);
};
