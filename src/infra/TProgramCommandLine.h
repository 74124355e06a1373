#pragma once

#include <QString>
#include <QStringList>

// The command line conventions of the window programs (ledconf, camdemo), through
// QCommandLineParser: -h/--help prints the usage on stdout, -v/--version prints
// "<name> <version>", both with status 0; an unknown option, a missing option value, more
// arguments than the program takes or a second help/version flag print one line and the
// usage on stderr, status 2. `--lang zh|en` (also `--lang=en`) chooses the interface
// language; another value is such an error.
struct TProgramCommandLine
{
    QString name;           // "ledconf"
    QString version;        // "1.0.0"
    QString description;    // one line
    QString argumentName;   // "ADDRESS", or empty when the program takes no argument
    QString argumentHelp;   // what the argument is

    // The decision for `arguments` (the program's name first). Status -1: the program goes
    // on, *argument holds its argument (or empty). Otherwise the status to exit with, and
    // what to print on stdout (*out) and stderr (*err).
    struct TResult
    {
        int status = -1;
        QString argument;
        QString lang;   // "zh", "en" or empty (not given)
        QString out;
        QString err;
    };
    TResult Parse(const QStringList &arguments) const;

    // Parse on the raw command line, printing and exiting on help, version and errors. A
    // window program calls it before its QApplication (which needs a display), and accepts
    // the options QApplication itself takes (-platform NAME, -display NAME, ...) there.
    // Returns -1 when the program goes on; *lang (when given) holds --lang's value or empty.
    int Handle(int argc, char **argv, QString *argument, QString *lang = nullptr) const;
};
