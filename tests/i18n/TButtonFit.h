#pragma once

// What the button-fit tests share: the interface language installed for a test, and the
// buttons of a window whose caption is cut off.
#include "i18n/TLanguage.h"

#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <memory>

namespace kqfit {

// The language of the test's windows: "zh" (the sources' texts, Qt's Chinese) or "en" (the
// program's built translation, from the build's translations folder).
inline std::unique_ptr<TLanguage> Install(const QString &code, const QString &program, bool *ok)
{
    qputenv("KQ_TRANSLATIONS_DIR",
            QDir::cleanPath(QString::fromStdString(kqtest::BinDir()) + QStringLiteral("/../translations"))
                .toUtf8());
    auto language = std::make_unique<TLanguage>();
    *ok = language->Install(*TLanguage::Parse(code), program);
    return language;
}

// Every visible button (push button, check box, radio button) of the window whose caption
// needs more width than the button's contents area: "window/object "caption" needs N > W".
inline QStringList CutButtons(QWidget *window)
{
    QStringList cut;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox *>(button))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton *>(button))
            element = QStyle::SE_RadioButtonContents;
        const QRect contents = button->style()->subElementRect(element, &option, button);
        int need = button->fontMetrics().horizontalAdvance(text);
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        if (need > contents.width())
            cut << QStringLiteral("%1/%2 \"%3\" needs %4 > %5")
                       .arg(window->objectName(), button->objectName(), text)
                       .arg(need)
                       .arg(contents.width());
    }
    return cut;
}

// Shows the window at its own size and lets the layouts settle.
inline void Settle(QWidget *window)
{
    window->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace kqfit
