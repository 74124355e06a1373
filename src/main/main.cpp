// ledconf: finds the display boards, advertising boards and plate cameras of a car park and
// opens the tool for one of them.
#include "infra/TLogUtil.h"
#include "main/TCameraBinding.h"
#include "main/TfrmMain.h"
#include "tools/adv/TfrmAdvDisplay.h"
#include "tools/display/TfrmDisplay.h"
#include "ui/TCameraTool.h"
#include "ui/TQtChinese.h"
#include "ui/TScreenPosition.h"
#include "ui/TWindowPlacement.h"

#include <QApplication>
#include <QScreen>

#include <csignal>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ledconf"));
    QApplication::setOrganizationName(QStringLiteral("ledconf"));
    InstallQtChinese(&app);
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
        window.show();
        status = QApplication::exec();
    }
    TCameraBinding::Cleanup();
    TLogUtil::Install(nullptr);
    return status;
}
