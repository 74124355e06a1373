#pragma once

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

#include <span>

// The causes the libraries give for a failure are English: ledctl and the log files print them
// as they are. A window shows them in its interface's language: Local() matches the cause
// against a table of its known forms and gives the table's text with the parts it carries
// (numbers, names, a nested cause). The table's texts are the Chinese interface; an installed
// translation gives them in English, and then the cause is shown as it came. A cause that no
// form matches is shown in Chinese as the table's general text (the log keeps the cause).
struct TCauseForm
{
    const char *english; // a regular expression over the whole cause
    const char *text;    // QT_TRANSLATE_NOOP(context, ...): %1, %2 ... are the captures
    unsigned nested = 0; // bit i set: capture i + 1 is itself a cause of the table
};

namespace TLocalCause {

inline QString Local(const char *context, const QString &cause, std::span<const TCauseForm> forms,
                     const char *general, int depth = 0)
{
    const QString generalText = QCoreApplication::translate(context, general);
    if (generalText != QString::fromUtf8(general))
        return cause; // the interface is not the Chinese one
    for (const TCauseForm &form : forms) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromUtf8(form.english)));
        const QRegularExpressionMatch match = pattern.match(cause);
        if (!match.hasMatch())
            continue;
        // %1 ... %9 replaced in one pass, so that a part's own "%1" stays as it is
        const QString text = QCoreApplication::translate(context, form.text);
        QString out;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const int i = at + 1 < text.size() && text[at] == u'%' ? text[at + 1].digitValue() : -1;
            if (i < 1 || i > match.lastCapturedIndex()) {
                out += text[at];
                continue;
            }
            const QString part = match.captured(i);
            out += (form.nested >> (i - 1)) & 1u && depth < 4
                       ? Local(context, part, forms, general, depth + 1)
                       : part;
            ++at;
        }
        return out;
    }
    return generalText;
}

} // namespace TLocalCause
