#include "camdemo/TFormMain.h"

#include "ui/TQtChinese.h"

#include <QApplication>

// camdemo [ADDRESS]: the camera demonstration and set-up tool; ADDRESS pre-fills the login.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("camdemo"));
    InstallQtChinese(&app);
    const QStringList args = QApplication::arguments();
    TFormMain window(args.size() > 1 ? args.at(1) : QString());
    window.show();
    return QApplication::exec();
}
