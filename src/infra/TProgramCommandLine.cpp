/*
 * Turns a window program's command line into a decision: go on, or end with a status and a text to
 * print. Parse sets up a QCommandLineParser and the usage text, then checks for parse errors,
 * repeated flags, help, version, language and surplus arguments, returning at the first one that
 * settles the outcome. Handle converts argv, calls Parse, prints its texts and hands the values
 * on. Neither ends the process; the caller has to act on the returned status.
 */
#include "infra/TProgramCommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

// QGuiApplication's own options that take a value, and those that take none: the window
// programs accept them (QApplication removes them later).
const char *const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme",
                                       "plugin", "qwindowgeometry", "geometry",
                                       "qwindowtitle", "title", "qwindowicon", "icon",
                                       "display", "style", "stylesheet", "session", "name"};
const char *const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

TProgramCommandLine::TResult TProgramCommandLine::Parse(const QStringList &arguments) const
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    // Qt's own options are written with a single dash. In the parser's default mode "-platform"
    // would be read as the short options p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Print this help and exit."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Print the version and exit."));
    const QCommandLineOption langOption(QStringLiteral("lang"),
                                        QStringLiteral("The interface language: zh or en."),
                                        QStringLiteral("zh|en"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(langOption);
    for (const char *qtName : kQtValueOptions) {
        // The value name is what makes the parser take the next word as the option's value;
        // without it "-platform NAME" would leave NAME as a positional argument.
        QCommandLineOption option(QString::fromLatin1(qtName), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *qtName : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(qtName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (!argumentName.isEmpty())
        parser.addPositionalArgument(argumentName, argumentHelp,
                                     QLatin1Char('[') + argumentName + QLatin1Char(']'));

    // The help text covers what has been registered so far, so it is fetched after the last option
    // and the positional argument are added.
    QString usage = parser.helpText();
    // The first line names the program as it is known, whatever the file was called.
    const qsizetype firstLineEnd = usage.indexOf(QLatin1Char('\n'));
    // Only the text before the first newline is replaced; mid keeps that newline and all that
    // follows. With the name "ledconf" and the argument "ADDRESS" the line becomes "Usage: ledconf
    // [options] [ADDRESS]".
    usage = QStringLiteral("Usage: ") + name + QStringLiteral(" [options]") +
            (argumentName.isEmpty() ? QString() : QStringLiteral(" [") + argumentName + QLatin1Char(']')) +
            usage.mid(firstLineEnd);

    TResult result;
    // Fills the shared result and returns a copy, so each check below can leave in one statement.
    // The out text is still empty whenever this runs.
    auto bad = [&](const QString &why) {
        result.status = 2;
        result.err = name + QStringLiteral(": ") + why + QLatin1Char('\n') + usage;
        return result;
    };
    // Unlike process, parse neither prints nor exits, so the error can be returned. It takes the
    // first entry as the program's name, which is why an empty list is given one.
    if (!parser.parse(arguments.isEmpty() ? QStringList{name} : arguments))
        return bad(parser.errorText());
    // optionNames lists a name once for each time it was given, so "-h -h" and "-h --version" both
    // count 2; isSet would not show a repeat.
    const qsizetype flags = parser.optionNames().count(QStringLiteral("h")) +
                            parser.optionNames().count(QStringLiteral("help")) +
                            parser.optionNames().count(QStringLiteral("v")) +
                            parser.optionNames().count(QStringLiteral("version"));
    if (flags > 1)
        return bad(QStringLiteral("give --help or --version once, alone"));
    // Help and version are settled before the language and the positional arguments are checked,
    // so "--help --lang xx" still prints the usage.
    if (parser.isSet(helpOption)) {
        result.status = 0;
        result.out = usage;
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.status = 0;
        result.out = name + QLatin1Char(' ') + version + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(langOption)) {
        const QStringList values = parser.values(langOption);
        if (values.size() > 1)
            return bad(QStringLiteral("give --lang once"));
        // Case is ignored, so "EN" gives "en", while the error text shows the value as it was
        // typed.
        const QString lang = values.first().toLower();
        if (lang != QStringLiteral("zh") && lang != QStringLiteral("en"))
            return bad(QStringLiteral("--lang takes zh or en, not '") + values.first() +
                       QLatin1Char('\''));
        result.lang = lang;
    }
    const QStringList positional = parser.positionalArguments();
    // This is also the position of the first surplus argument: with one allowed, "a b" is refused
    // naming "b".
    const qsizetype allowed = argumentName.isEmpty() ? 0 : 1;
    if (positional.size() > allowed)
        return bad(QStringLiteral("unexpected argument '") + positional.at(allowed) +
                   QLatin1Char('\''));
    if (!positional.isEmpty())
        result.argument = positional.first();
    return result;
}

int TProgramCommandLine::Handle(int argc, char **argv, QString *argument, QString *lang) const
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TResult result = Parse(arguments);
    if (!result.out.isEmpty())
        std::fputs(result.out.toLocal8Bit().constData(), stdout);
    if (!result.err.isEmpty())
        std::fputs(result.err.toLocal8Bit().constData(), stderr);
    // Either pointer may be null when the caller does not need that value.
    if (argument)
        *argument = result.argument;
    if (lang)
        *lang = result.lang;
    return result.status;
}
