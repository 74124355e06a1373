#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Accessible names for the controls of a window, so that assistive technology (and the
// end-to-end tests, through AT-SPI) finds every control by what the operator reads:
//
// - a button, check box or radio button: its caption (without the '&' of a shortcut);
// - an edit, spin box, time edit, list box or text box: the caption of the label whose buddy
//   it is (a trailing ':' or '：' dropped); without such a label, the title of the group box
//   it sits in when no other unlabelled edit-like control sits there;
// - a control whose caption repeats in the window and that sits in a "line" (the control or
//   one of its parents carries the line's caption, see SetLine) gets the line's caption in
//   front: "第一行 固定显示".
//
// Group boxes and labels are left alone: Qt already names them by their title and text.
// Names already set (in a .ui file or by code) are kept. GUI thread only.
class TAccessibleNames final
{
public:
    // Names every control under root (root included) by the rules above. Call it once the
    // window's controls exist (after setupUi), and again after adding controls.
    static void Apply(QWidget *root);

    // Marks container (a panel, a group box or a single control) as the line `line`: repeated
    // captions of the controls inside get that line's caption in front.
    static void SetLine(QWidget *container, const QString &line);

    // The caption the rules above give the widget by itself (no line), or empty.
    static QString CaptionOf(const QWidget *widget);

    // Accessible names that more than one control under root carries (each listed once);
    // empty when every name is unique. For tests.
    static QStringList Duplicates(const QWidget *root);
};
