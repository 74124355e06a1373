#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class QMessageBox;
class QPlainTextEdit;
class QWidget;

// The short message boxes of the tool windows. They are window-modal and shown without a
// nested event loop (the caller goes on at once); the box deletes itself when closed. The text
// is always shown as plain text, so texts that came from a device or a file are never read as
// markup. GUI thread only.
class TToolDialogs final
{
public:
    // The title of every message box of the program.
    static QString Title() { return QCoreApplication::translate("TToolDialogs", "提示信息"); }
    // A box with one OK button ("确定" in the Chinese interface), titled Title() by default.
    static QMessageBox *ShowMessage(QWidget *parent, const QString &text,
                                    const QString &title = {});

    // "保存" of a log pane: asks for a file (a non-native dialog, opened without a nested loop)
    // and writes the pane's text there as UTF-8 text; a failure is shown in a message box.
    static void SaveLog(QWidget *parent, const QPlainTextEdit *log);
    // Writes the pane's text to the file; false and *error when it cannot.
    static bool WriteLog(const QPlainTextEdit *log, const QString &path, QString *error);
    // Tests: what the file dialog would answer (nothing asked when set).
    using TSavePathHook = std::function<QString()>;
    static void SetSavePathHook(TSavePathHook hook);
};
