#pragma once

#include <QString>

// The login of each camera as camdemo remembers it: user name, login password and user
// password (the key that deciphers the camera's plates), kept per camera address in a settings
// file that only its owner may read (mode 0600). Cameras never seen give the built-in defaults
// ("admin", "vetra", "860294713"). Passwords are never logged or shown in clear.
class TCameraSecrets final
{
public:
    struct TLogin
    {
        QString user;
        QString password;     // login password
        QString userPassword; // deciphers plates
    };

    static TLogin Defaults();
    // The settings file: $XDG_CONFIG_HOME/camdemo/camdemo.ini by default.
    static QString DefaultFile();

    explicit TCameraSecrets(QString file = DefaultFile());

    TLogin Load(const QString &address) const;
    // Stores the login of `address`; false when the file could not be written privately.
    bool Store(const QString &address, const TLogin &login);
    QString File() const { return m_file; }

private:
    static QString Group(const QString &address);
    bool MakePrivate() const;

    QString m_file;
};
