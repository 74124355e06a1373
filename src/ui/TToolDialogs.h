#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The short message boxes of the tool windows. They are window-modal and shown without a
// nested event loop (the caller goes on at once); the box deletes itself when closed. The text
// is always shown as plain text, so texts that came from a device or a file are never read as
// markup. GUI thread only.
class TToolDialogs final
{
public:
    // A box with one OK button; the title defaults to the application's display name.
    static QMessageBox *ShowMessage(QWidget *parent, const QString &text,
                                    const QString &title = {});
};
