#include "camdemo/TFormMain.h"

#include "ui/TQtChinese.h"

#include <QApplication>
#include <QScreen>

// camdemo [ADDRESS]: the camera demonstration and set-up tool; ADDRESS pre-fills the login.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("camdemo"));
    InstallQtChinese(&app);
    const QStringList args = QApplication::arguments();
    TFormMain window(args.size() > 1 ? args.at(1) : QString());
    // Centred on the screen.
    if (const QScreen *screen = window.screen()) {
        const QRect free = screen->availableGeometry();
        window.move(free.left() + (free.width() - window.width()) / 2,
                    free.top() + (free.height() - window.height()) / 2);
    }
    window.show();
    return QApplication::exec();
}
