// kqshot: saves a picture of the X display (or of a rectangle of it) as PNG, for the
// screenshots of the documentation and for end-to-end tests that look at what a window shows
// (as PPM when OUT ends in .ppm: raw pixels that a test script reads without an image library).
//   kqshot OUT.png|OUT.ppm [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 6) {
        std::fputs("usage: kqshot OUT.png [X Y WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("kqshot: no screen\n", stderr);
        return 1;
    }
    QPixmap picture = args.size() == 6
                          ? screen->grabWindow(0, args[2].toInt(), args[3].toInt(), args[4].toInt(),
                                               args[5].toInt())
                          : screen->grabWindow(0);
    const char *format = args[1].endsWith(QLatin1String(".ppm")) ? "PPM" : "PNG";
    if (picture.isNull() || !picture.save(args[1], format)) {
        std::fprintf(stderr, "kqshot: cannot save %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
