#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The short message boxes of camdemo, shown without blocking (no nested event loop): the box
// opens window-modal and deletes itself when closed. A test may install a recorder instead:
// then nothing is shown, each text is handed to it, and questions get the recorder's answer.
class TDemoMessage final
{
public:
    static void Show(QWidget *parent, const QString &text);
    // Asks a yes/no question; `onYes` runs (on the GUI thread) when the answer is yes.
    static void Ask(QWidget *parent, const QString &question, std::function<void()> onYes);

    using TRecorder = std::function<bool(const QString &text)>; // returns the answer to questions
    static void SetRecorder(TRecorder recorder);
};
