#include "app/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qtm830-config.png")));
    // Lets desktops match the windows to the installed menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("qtm830-config"));
    Main();
    return app.exec();
}
