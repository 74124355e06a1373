/*
 * Puts messages and questions in boxes that do not block, or hands their text to a recorder when
 * one is set. One recorder serves the whole process, and an empty one means real boxes.
 */
#include "camdemo/TDemoMessage.h"

#include <QCoreApplication>

#include <QMessageBox>

namespace {

TDemoMessage::TRecorder &Recorder()
{
    static TDemoMessage::TRecorder recorder;
    return recorder;
}

} // namespace

void TDemoMessage::SetRecorder(TRecorder recorder)
{
    Recorder() = std::move(recorder);
}

void TDemoMessage::Show(QWidget *parent, const QString &text)
{
    // The recorder's answer is ignored here, as a plain message asks nothing.
    if (Recorder()) {
        Recorder()(text);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("TDemoMessage", "提示信息"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TDemoMessage::Ask(QWidget *parent, const QString &question, std::function<void()> onYes)
{
    if (Recorder()) {
        // Here onYes runs before Ask returns, while with a real box it runs after; callers must
        // cope with both.
        if (Recorder()(question) && onYes)
            onYes();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, QCoreApplication::translate("TDemoMessage", "提示信息"), question,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is moved into the connection, so it outlives this call and goes with the box.
    QObject::connect(box, &QMessageBox::finished, box, [onYes = std::move(onYes)](int result) {
        if (result == QMessageBox::Yes && onYes)
            onYes();
    });
    box->open();
}
