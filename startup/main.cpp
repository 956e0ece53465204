#include "App.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Etikettendruck"));
    App app(QCoreApplication::applicationDirPath());
    return app.Start();
}
