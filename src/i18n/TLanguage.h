#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocale;
class QSettings;
class QTranslator;

// The language of a window program's interface. The texts in the sources are the Chinese
// interface; the English one comes from the program's translation (<program>_en.qm).
//
// Which language (first that applies):
// 1. `--lang zh` or `--lang en` (also `--lang=zh`) on the command line;
// 2. the program's setting "language" ("zh" or "en"; empty or missing: follow the locale);
// 3. the locale: a Chinese locale, or none at all (C/POSIX), gives Chinese; any other English.
//
// Install() loads the translators into the application: for Chinese Qt's own texts
// (qtbase_zh_CN, so that standard buttons and dialogs are Chinese too), for English the
// program's translation. Call it before the first window is made; windows made afterwards
// show the language (a change of the setting takes effect at the next start). GUI thread.
class TLanguage final
{
public:
    enum class TChoice { Chinese, English };

    // "zh" -> Chinese, "en" -> English (case ignored); nothing else.
    static std::optional<TChoice> Parse(const QString &text);
    // "zh" or "en".
    static QString CodeOf(TChoice choice);
    // A Chinese locale or the C locale: Chinese; any other: English.
    static TChoice FromLocale(const QLocale &locale);

    // Takes "--lang X" / "--lang=X" out of arguments (arguments[0] is the program). Returns
    // the value given (empty when there was none); sets error when the value is missing or
    // not zh/en.
    static QString TakeArgument(QStringList &arguments, QString *error);

    // The setting's key and its value as a choice (none when it follows the locale).
    static QString SettingKey();
    static std::optional<TChoice> FromSettings(const QSettings &settings);
    static void Store(QSettings &settings, std::optional<TChoice> choice);

    // The rules above: argument, setting, locale.
    static TChoice Choose(const QString &argument, const QSettings &settings, const QLocale &locale);

    // The folders searched for <program>_en.qm, in order: $KQ_TRANSLATIONS_DIR when set,
    // "translations" beside the program, ../translations, ../share/ledconf/translations.
    static QStringList TranslationFolders();

    // Loads and installs the translators of the choice for program ("ledconf", "camdemo").
    // False when the program's English translation could not be found (the interface then
    // stays Chinese); a missing qtbase_zh_CN only leaves Qt's own texts English.
    bool Install(TChoice choice, const QString &program);
    TChoice Current() const { return m_current; }

    TLanguage();
    ~TLanguage();
    TLanguage(const TLanguage &) = delete;
    TLanguage &operator=(const TLanguage &) = delete;

private:
    std::unique_ptr<QTranslator> m_program;
    std::unique_ptr<QTranslator> m_qt;
    TChoice m_current = TChoice::Chinese;
};
