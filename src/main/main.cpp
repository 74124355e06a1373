// ledconf: finds the display boards, advertising boards and plate cameras of a car park and
// opens the tool for one of them.
#include "i18n/TLanguage.h"
#include "infra/TLogUtil.h"
#include "main/TCameraLogin.h"
#include "main/TCameraBinding.h"
#include "main/TfrmMain.h"
#include "tools/adv/TfrmAdvDisplay.h"
#include "tools/display/TfrmDisplay.h"
#include "ui/TCameraTool.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ledconf"));
    QApplication::setOrganizationName(QStringLiteral("ledconf"));
    // The interface language: --lang zh|en, else the setting, else the locale.
    QStringList arguments = QApplication::arguments();
    QString error;
    const QString lang = TLanguage::TakeArgument(arguments, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "ledconf: %s\n", qUtf8Printable(error));
        return 2;
    }
    TLanguage language;
    {
        const QSettings settings(TCameraLogin::SettingsFile(), QSettings::IniFormat);
        if (!language.Install(TLanguage::Choose(lang, settings, QLocale::system()),
                              QStringLiteral("ledconf")))
            std::fprintf(stderr, "ledconf: ledconf_en.qm not found (looked in %s); the interface "
                                 "stays Chinese\n",
                         qUtf8Printable(TLanguage::TranslationFolders().join(QStringLiteral(", "))));
    }
    TLogUtil log;
    TLogUtil::Install(&log);
    std::signal(SIGPIPE, SIG_IGN);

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
            tool.exec();
        });
        window.SetAdvToolOpener(
            [&window](const QString &address) { TfrmAdvDisplay::Open(address, &window); });
        window.show();
        status = QApplication::exec();
    }
    TCameraBinding::Cleanup();
    TLogUtil::Install(nullptr);
    return status;
}
