/*
 * Settles the language of the interface and loads the translators for it. TakeArgument is meant to
 * run on the command line first, and its result goes to Choose, which falls back to the stored
 * setting and then to the locale. Parse decides at each step what counts as a choice, so an
 * unknown text in the settings acts like a missing one. Install replaces whatever an earlier call
 * loaded and records the language actually reached.
 */
#include "i18n/TLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

std::optional<TLanguage::TChoice> TLanguage::Parse(const QString &text)
{
    const QString code = text.trimmed().toLower();
    if (code == QLatin1String("zh"))
        return TChoice::Chinese;
    if (code == QLatin1String("en"))
        return TChoice::English;
    return std::nullopt;
}

QString TLanguage::CodeOf(TChoice choice)
{
    return choice == TChoice::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

TLanguage::TChoice TLanguage::FromLocale(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::Chinese || language == QLocale::C ? TChoice::Chinese
                                                                   : TChoice::English;
}

QString TLanguage::TakeArgument(QStringList &arguments, QString *error)
{
    QString value;
    // The index moves on only when nothing was removed, because a removal shifts the next argument
    // into the same place.
    for (qsizetype i = 1; i < arguments.size();) {
        const QString &argument = arguments.at(i);
        // Everything from "--" on is left alone, even a later --lang.
        if (argument == QLatin1String("--")) {
            break;
        }
        if (argument == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size()) {
                if (error)
                    *error = QStringLiteral("--lang needs a value: zh or en");
                arguments.removeAt(i);
                return {};
            }
            value = arguments.at(i + 1);
            arguments.remove(i, 2);
        } else if (argument.startsWith(QLatin1String("--lang="))) {
            // The value is copied out before the removal, since argument refers to an element of
            // the list. "--lang=" has 7 characters, so "--lang=en" gives "en".
            value = argument.mid(7);
            arguments.removeAt(i);
        } else {
            ++i;
            continue;
        }
        // An empty value, as in "--lang=", is an error too. The bad option has already been taken
        // out of the list. When the option is given several times with good values, the last one
        // counts.
        if (!Parse(value)) {
            if (error)
                *error = QStringLiteral("--lang takes zh or en, not \"") + value + QLatin1Char('"');
            return {};
        }
    }
    return value;
}

QString TLanguage::SettingKey()
{
    return QStringLiteral("language");
}

std::optional<TLanguage::TChoice> TLanguage::FromSettings(const QSettings &settings)
{
    // A missing key reads as an empty text, which Parse turns into no choice.
    return Parse(settings.value(SettingKey()).toString());
}

void TLanguage::Store(QSettings &settings, std::optional<TChoice> choice)
{
    // No choice is stored as an empty text, which FromSettings reads back as none.
    settings.setValue(SettingKey(), choice ? CodeOf(*choice) : QString());
}

TLanguage::TChoice TLanguage::Choose(const QString &argument, const QSettings &settings,
                                     const QLocale &locale)
{
    if (const auto given = Parse(argument))
        return *given;
    if (const auto stored = FromSettings(settings))
        return *stored;
    return FromLocale(locale);
}

QStringList TLanguage::TranslationFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("KQ_TRANSLATIONS_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QString bin = QCoreApplication::applicationDirPath();
    // The "/../" parts stay in the paths here; Install cleans them before loading.
    folders << bin + QStringLiteral("/translations") << bin + QStringLiteral("/../translations")
            << bin + QStringLiteral("/../share/ledconf/translations");
    return folders;
}

TLanguage::TLanguage() = default;

TLanguage::~TLanguage()
{
    if (m_program)
        QCoreApplication::removeTranslator(m_program.get());
    if (m_qt)
        QCoreApplication::removeTranslator(m_qt.get());
}

bool TLanguage::Install(TChoice choice, const QString &program)
{
    // The application holds plain pointers to the translators, so they are taken out before they
    // are deleted. The language goes back to Chinese first, so a failed change to English leaves
    // Current() telling what is shown.
    if (m_program)
        QCoreApplication::removeTranslator(m_program.get());
    if (m_qt)
        QCoreApplication::removeTranslator(m_qt.get());
    m_program.reset();
    m_qt.reset();
    m_current = TChoice::Chinese;

    if (choice == TChoice::Chinese) {
        // The sources are the Chinese interface; Qt's own buttons and dialogs need Qt's texts.
        auto qt = std::make_unique<QTranslator>();
        // If the file does not load, the translator is simply dropped and the call still succeeds.
        if (qt->load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            m_qt = std::move(qt);
        }
        return true;
    }

    auto translator = std::make_unique<QTranslator>();
    const QString file = program + QStringLiteral("_en");
    for (const QString &folder : TranslationFolders()) {
        // The first folder with a loadable file wins. For "ledconf" the name is "ledconf_en", to
        // which load adds ".qm" itself.
        if (translator->load(file, QDir::cleanPath(folder))) {
            QCoreApplication::installTranslator(translator.get());
            m_program = std::move(translator);
            m_current = TChoice::English;
            return true;
        }
    }
    return false;
}
