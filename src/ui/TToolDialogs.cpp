#include "ui/TToolDialogs.h"

#include <QGuiApplication>
#include <QMessageBox>

QMessageBox *TToolDialogs::ShowMessage(QWidget *parent, const QString &text, const QString &title)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("msgTool"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return box;
}
