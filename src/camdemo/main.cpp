#include "camdemo/TCameraSecrets.h"
#include "camdemo/TDemoFolders.h"
#include "camdemo/TFormMain.h"
#include "i18n/TLanguage.h"
#include "infra/TProgramCommandLine.h"
#include "infra/TStopSignals.h"
#include "ui/TCloseAll.h"

#include "kq_version.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <cstdio>

// camdemo [ADDRESS] [--lang zh|en]: the camera demonstration and set-up tool; ADDRESS pre-fills
// the login. The interface language: --lang, else the setting, else the locale.
int main(int argc, char **argv)
{
    const TProgramCommandLine commandLine{
        QStringLiteral("camdemo"), QStringLiteral(KQ_VERSION),
        QStringLiteral("Sets up and demonstrates licence plate cameras: video, plates, "
                       "recordings, white lists."),
        QStringLiteral("ADDRESS"), QStringLiteral("Camera address that fills in the login.")};
    QString address;
    QString lang;
    if (const int status = commandLine.Handle(argc, argv, &address, &lang); status >= 0)
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("camdemo"));
    QApplication::setOrganizationName(QStringLiteral("ledconf"));
    QApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
    // The interface language (Qt's own Chinese texts with the Chinese one).
    TLanguage language;
    {
        const QSettings settings(TCameraSecrets::DefaultFile(), QSettings::IniFormat);
        if (!language.Install(TLanguage::Choose(lang, settings, QLocale::system()),
                              QStringLiteral("camdemo")))
            std::fprintf(stderr, "camdemo: camdemo_en.qm not found (looked in %s); the interface "
                                 "stays Chinese\n",
                         qUtf8Printable(TLanguage::TranslationFolders().join(QStringLiteral(", "))));
    }
    // Pictures, recordings and queries go to the data folder; one line when it cannot be used.
    if (const QString problem = TDemoFolders::CheckAtStart(); !problem.isEmpty())
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    // SIGTERM, SIGINT and SIGHUP end the program as its close button does (recordings
    // finished, cameras logged out).
    TStopSignals stopSignals;
    TFormMain window(address);
    QObject::connect(&stopSignals, &TStopSignals::Received, &window,
                     [&window](int) { CloseAllLikeTheCloseButton(&window); });
    window.show();
    return QApplication::exec();
}
