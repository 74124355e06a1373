/*
 * Gives widgets accessible names taken from the captions a user sees, so that assistive tools can
 * announce them. Apply collects a caption for each unnamed widget through CaptionOf, counts how
 * often each name occurs, and puts the line text stored by SetLine in front of captions that are
 * not unique. SetLine therefore has to run before Apply. Duplicates can be called afterwards to
 * list the names that are still shared.
 */
#include "ui/TAccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace {

// Dynamic property that carries the line text from SetLine to LineOf, so no separate table of
// widgets is needed.
const char *const LineProperty = "kqAccessibleLine";

QString StripShortcut(QString text)
{
    // "&&" is a literal ampersand; a single '&' marks the shortcut letter.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // Literal ampersands must be out of the way before this step, or they would be removed too.
    // "R&&D &List" becomes "R&D List".
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

// These controls show a value and have no caption of their own, so their name has to come from a
// label or a group title.
bool IsEditLike(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QAbstractItemView *>(widget);
}

// The edit inside a spin box or combo box belongs to that control.
bool IsInnerEdit(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return qobject_cast<const QLineEdit *>(widget) && parent &&
           (qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QComboBox *>(parent));
}

QString LabelCaption(const QLabel *label)
{
    QString text = StripShortcut(label->text());
    // 0xFF1A is the full-width colon used in Chinese text. The colons are cut one at a time and
    // the result is trimmed again, so "&Port :" ends up as "Port".
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

// Only a label whose buddy was set to the widget counts; one that merely stands beside it is not
// found. The search covers the whole window, because the label may sit in another container.
const QLabel *BuddyLabel(const QWidget *window, const QWidget *widget)
{
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy() == widget)
            return label;
    }
    return nullptr;
}

bool HasBuddyLabel(const QWidget *window, const QWidget *widget)
{
    return BuddyLabel(window, widget) != nullptr;
}

// The nearest text wins, starting with the widget itself. The root is still examined, but nothing
// above it.
QString LineOf(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QString line = w->property(LineProperty).toString();
        if (!line.isEmpty())
            return line;
        if (w == root)
            break;
    }
    return {};
}

QList<QWidget *> Controls(QWidget *root)
{
    QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren does not return the object it is called on, so the root is added here.
    all.prepend(root);
    return all;
}

} // namespace

// Buttons use their text, or the tool tip if they show only an icon. For edit controls a buddy
// label takes precedence over a group title. An empty result means there is no clear caption, and
// Apply then leaves the widget unnamed.
QString TAccessibleNames::CaptionOf(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        const QString text = StripShortcut(button->text());
        return text.isEmpty() ? button->toolTip().trimmed() : text;
    }
    if (!IsEditLike(widget))
        return {};
    if (IsInnerEdit(widget))
        return {};
    const QWidget *window = widget->window();
    if (const QLabel *label = BuddyLabel(window, widget))
        return LabelCaption(label);
    // The nearest group box decides, and outer ones are not tried. Its title is used only if no
    // other edit control in the group lacks a buddy label: one unlabelled edit beside a labelled
    // one gets the title, two unlabelled ones get nothing.
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *group = qobject_cast<const QGroupBox *>(w)) {
            for (const QWidget *other : group->findChildren<QWidget *>()) {
                if (other != widget && IsEditLike(other) && !IsInnerEdit(other) &&
                    !HasBuddyLabel(window, other))
                    return {}; // the title would not say which of them is meant
            }
            return StripShortcut(group->title());
        }
        if (w == window)
            break;
    }
    return {};
}

void TAccessibleNames::SetLine(QWidget *container, const QString &line)
{
    container->setProperty(LineProperty, line);
}

// Two passes are needed, because whether a caption is unique is known only after all widgets were
// counted. Names already set are counted but never changed, so a repeated call keeps the names
// given earlier even if the captions have changed since.
void TAccessibleNames::Apply(QWidget *root)
{
    const QList<QWidget *> controls = Controls(root);
    QHash<QString, int> uses;
    QList<QPair<QWidget *, QString>> unnamed;
    for (QWidget *w : controls) {
        if (!w->accessibleName().isEmpty()) {
            ++uses[w->accessibleName()];
            continue;
        }
        const QString caption = CaptionOf(w);
        if (caption.isEmpty())
            continue;
        ++uses[caption];
        unnamed.append({w, caption});
    }
    for (const auto &[widget, caption] : unnamed) {
        QString name = caption;
        // Two "Open" buttons in the lines "Door 1" and "Door 2" become "Door 1 Open" and "Door 2
        // Open". Without a line text, or with one equal to the caption, the plain caption stays
        // and remains shared.
        if (uses.value(caption) > 1) {
            const QString line = LineOf(widget, root);
            if (!line.isEmpty() && line != caption)
                name = line + QLatin1Char(' ') + caption;
        }
        widget->setAccessibleName(name);
    }
}

QStringList TAccessibleNames::Duplicates(const QWidget *root)
{
    QHash<QString, int> uses;
    QList<const QWidget *> all;
    all.append(root);
    for (const QWidget *w : root->findChildren<QWidget *>())
        all.append(w);
    QStringList duplicates;
    for (const QWidget *w : all) {
        const QString name = w->accessibleName();
        // Comparing with exactly 2 lists a name at its second use and not again at the third.
        // Widgets without a name are ignored.
        if (!name.isEmpty() && ++uses[name] == 2)
            duplicates.append(name);
    }
    return duplicates;
}
