/*
 * Shows messages and saves log text without blocking the caller. SaveLog gets a path, from the
 * hook at once or later from the dialog's signal, and both ways run the same lambda, which calls
 * WriteLog and reports a failure through ShowMessage.
 */
#include "ui/TToolDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>

namespace {
// Shared by the whole process; setting an empty function brings the file dialog back.
TToolDialogs::TSavePathHook g_savePathHook;
} // namespace

void TToolDialogs::SetSavePathHook(TSavePathHook hook)
{
    g_savePathHook = std::move(hook);
}

bool TToolDialogs::WriteLog(const QPlainTextEdit *log, const QString &path, QString *error)
{
    QSaveFile file(path);
    QByteArray text = log->toPlainText().toUtf8();
    // A non-empty log ends with a newline; an empty one gives an empty file.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text.append('\n');
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TToolDialogs::SaveLog(QWidget *parent, const QPlainTextEdit *log)
{
    // The dialog outlives this call, and the pane may be deleted while it is open; the guarded
    // pointer then turns null.
    QPointer<const QPlainTextEdit> pane(log);
    auto save = [parent, pane](const QString &path) {
        if (!pane || path.isEmpty())
            return;
        QString error;
        if (!WriteLog(pane, path, &error))
            ShowMessage(parent, QObject::tr("保存失败: ") + error);
    };
    if (g_savePathHook) {
        save(g_savePathHook());
        return;
    }
    auto *dialog = new QFileDialog(parent, QObject::tr("保存"), QString(),
                                   QObject::tr("文本文件 (*.txt)"));
    dialog->setObjectName(QStringLiteral("SaveLogDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    // With parent as the context object, the connection ends when parent is destroyed.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, save);
    dialog->open();
}

QMessageBox *TToolDialogs::ShowMessage(QWidget *parent, const QString &text, const QString &title)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("msgTool"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title.isEmpty() ? Title() : title);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return box;
}
