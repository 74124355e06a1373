#pragma once

#include <QString>

// Where a program of the toolkit keeps the files it makes (logs, pictures, recordings, query
// results, the play list): never beside the installed program, which may be a folder of the
// system. In order:
//   1. the environment variable KQ_DATA_DIR, when set and not empty;
//   2. the setting "DataFolder" of the program (QSettings of organisation "ledconf" and the
//      application's name: ~/.config/ledconf/<program>.conf), when set;
//   3. the per-user data folder (QStandardPaths::AppDataLocation:
//      ~/.local/share/ledconf/<program>).
// Call after the application's organisation and name are set.
class TDataFolder final
{
public:
    // The folder, without a trailing separator; empty when none can be named (no home).
    static QString Base();
    // Where Base() came from: "KQ_DATA_DIR", "setting DataFolder" or "per-user data folder".
    static QString Origin();

    // Makes `folder` (with missing parents) and checks that a file can be made in it. On
    // failure *reason says why (when given).
    static bool MakeWritable(const QString &folder, QString *reason = nullptr);

    // The start-up check: empty when Base() can be made and written, else one line for the
    // user: "<program>: the data folder <folder> (<origin>) cannot be used: <reason>; <what
    // is not saved>".
    static QString CheckAtStart(const QString &whatIsNotSaved);
};
