// ledconf: finds the display boards, advertising boards and plate cameras of a car park and
// opens the tool for one of them.
#include "i18n/TLanguage.h"
#include "infra/TDataFolder.h"
#include "infra/TLogUtil.h"
#include "infra/TProgramCommandLine.h"
#include "infra/TStopSignals.h"
#include "infra/WriteLog.h"
#include "main/TCameraLogin.h"
#include "main/TCameraBinding.h"
#include "main/TfrmMain.h"
#include "tools/adv/TfrmAdvDisplay.h"
#include "tools/display/TfrmDisplay.h"
#include "ui/TCameraTool.h"
#include "ui/TCloseAll.h"
#include "ui/TScreenPosition.h"
#include "ui/TWindowPlacement.h"

#include "kq_version.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    const TProgramCommandLine commandLine{
        QStringLiteral("ledconf"), QStringLiteral(KQ_VERSION),
        QStringLiteral("Finds the display boards, advertising boards and plate cameras of a car "
                       "park and opens the tool for one of them."),
        {}, {}};
    QString lang;
    if (const int status = commandLine.Handle(argc, argv, nullptr, &lang); status >= 0)
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ledconf"));
    QApplication::setOrganizationName(QStringLiteral("ledconf"));
    QApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
    // The interface language: --lang zh|en, else the setting, else the locale (with the
    // Chinese one, Qt's own Chinese texts).
    TLanguage language;
    {
        const QSettings settings(TCameraLogin::SettingsFile(), QSettings::IniFormat);
        if (!language.Install(TLanguage::Choose(lang, settings, QLocale::system()),
                              QStringLiteral("ledconf")))
            std::fprintf(stderr, "ledconf: ledconf_en.qm not found (looked in %s); the interface "
                                 "stays Chinese\n",
                         qUtf8Printable(TLanguage::TranslationFolders().join(QStringLiteral(", "))));
    }
    // Logs and the play list go to the data folder; a folder that cannot be used is said once.
    if (const QString problem = TDataFolder::CheckAtStart(QStringLiteral("log files and the play list are not saved"));
        !problem.isEmpty())
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    TLogUtil log;
    TLogUtil::Install(&log);
    WriteLog(QStringLiteral("ledconf " KQ_VERSION " started"));
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end the program as its close button does.
    TStopSignals stopSignals;

    int status = 0;
    TCameraBinding::Setup();
    {
        // The current camera adapter outlives the main window, which closes it when it closes.
        TCameraBinding camera;
        TfrmMain window;
        window.SetCameraSearch(std::make_unique<TKqCameraSearch>());
        window.SetCameraHooks(camera.Hooks());
        // "显示屏参数设置": the display tool for the chosen device, modal over the main window;
        // while it is open the main window's QR lines go into its log.
        window.SetDisplayToolOpener([&window, &camera](const TfrmMain::TDisplayToolRequest &request) {
            TfrmDisplay tool(&window.Service(), &window);
            tool.SetDevice(request.address, request.kind);
            if (request.kind != 0)
                tool.SetCameraLink(&camera);
            tool.SetDevicePane(request.statusText);
            tool.SetWhiteListVisible(true);
            tool.SetCameraToolStarter([&tool](int kind, const QString &address) {
                TCameraTool::Open(&tool, kind, address);
            });
            window.SetDisplayToolQr([&tool](const QString &text) { tool.AddQrCode(text); });
            // Beside the main window, whose camera video stays in sight where the screen allows.
            const QRect main(ScreenPositionOf(&window).value_or(window.pos()), window.size());
            const auto placed = TWindowPlacement::Beside(
                main, tool.size(), window.screen()->availableGeometry());
            if (placed.opener != main.topLeft())
                window.setGeometry(QRect(placed.opener, window.size()));
            tool.move(placed.tool);
            tool.exec();
        });
        window.SetAdvToolOpener(
            [&window](const QString &address) { TfrmAdvDisplay::Open(address, &window); });
        QObject::connect(&stopSignals, &TStopSignals::Received, &window, [&window](int signalNumber) {
            WriteLog(QStringLiteral("ledconf: closing on ") + TStopSignals::Name(signalNumber));
            CloseAllLikeTheCloseButton(&window);
        });
        window.show();
        status = QApplication::exec();
    }
    TCameraBinding::Cleanup();
    TLogUtil::Install(nullptr);
    return status;
}
