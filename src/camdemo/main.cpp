#include "camdemo/TCameraSecrets.h"
#include "camdemo/TFormMain.h"
#include "i18n/TLanguage.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <cstdio>

// camdemo [ADDRESS] [--lang zh|en]: the camera demonstration and set-up tool; ADDRESS pre-fills
// the login. The interface language: --lang, else the setting, else the locale.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("camdemo"));
    QStringList args = QApplication::arguments();
    QString error;
    const QString lang = TLanguage::TakeArgument(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "camdemo: %s\n", qUtf8Printable(error));
        return 2;
    }
    TLanguage language;
    {
        const QSettings settings(TCameraSecrets::DefaultFile(), QSettings::IniFormat);
        if (!language.Install(TLanguage::Choose(lang, settings, QLocale::system()),
                              QStringLiteral("camdemo")))
            std::fprintf(stderr, "camdemo: camdemo_en.qm not found (looked in %s); the interface "
                                 "stays Chinese\n",
                         qUtf8Printable(TLanguage::TranslationFolders().join(QStringLiteral(", "))));
    }
    TFormMain window(args.size() > 1 ? args.at(1) : QString());
    window.show();
    return QApplication::exec();
}
