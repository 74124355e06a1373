#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons "确定"/"取消", the file dialog, context menus of edits) in
// Chinese, as the rest of the Chinese interface: installs Qt's translation "qtbase_zh_CN" from
// Qt's translations folder (Debian package qt6-translations-l10n). Without that file Qt's
// texts stay English and the program runs on.
//
// Call once on the GUI thread after the application object is made; returns whether the
// translation was installed. The translator lives as long as the application.
bool InstallQtChinese(QCoreApplication *app);
