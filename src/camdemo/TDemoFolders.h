#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Where camdemo keeps its files: the folders "Result", "Snap", "Video" and "Query" in the data
// folder (TDataFolder: KQ_DATA_DIR, the setting DataFolder, else the per-user data folder),
// never beside the program. The environment variable KQ_CAMDEMO_DATA_DIR, when set, names the
// folder before all of them (tests).
//
// Names made from plates: a plate comes from the network, so only letters, digits, '-' and
// '_' of it are kept; a name that already exists gets "_1", "_2", ... before its extension, and
// the file is made at once (exclusively), so two pictures of one second never share a name.
// Thread-safe: the plate callbacks call it from library threads.
class TDemoFolders final
{
public:
    // The folder that holds the four folders, with a trailing separator.
    static QString BaseDir();
    // BaseDir() + name + "/", made when missing; empty when it cannot be made.
    static QString Ensure(const QString &name);
    // Empty when the folder above can be made and written, else the one line to tell the user.
    static QString CheckAtStart();

    static QString SafeName(const QString &text);
    // Makes an empty file `dir` + `stem` + `ext` (or stem_1, stem_2, ...) exclusively and
    // returns it open for writing, so that what goes into it goes through this descriptor and
    // never through its name again; none when no file could be made. The name always starts
    // with a letter or digit: leading other characters of stem are left out ("picture" when
    // nothing is left).
    static std::unique_ptr<QFile> CreateUniqueFile(const QString &dir, const QString &stem, const QString &ext);
    // A path that reaches the open file itself, not its name (for a library that takes a path).
    static QString DescriptorPath(const QFile &file);
};
