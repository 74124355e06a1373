// ledconf: finds the display boards, advertising boards and plate cameras of a car park and
// opens the tool for one of them.
#include "infra/TLogUtil.h"
#include "main/TfrmMain.h"

#include <QApplication>

#include <csignal>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ledconf"));
    QApplication::setOrganizationName(QStringLiteral("ledconf"));
    TLogUtil log;
    TLogUtil::Install(&log);
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        TfrmMain window;
        window.show();
        status = QApplication::exec();
    }
    TLogUtil::Install(nullptr);
    return status;
}
