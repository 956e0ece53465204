// main() of the designer's tests: one QApplication on the offscreen
// platform, the program's conventions, and no printer anywhere.
#include "resources/Fonts.h"
#include "tables/Engine.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CUPS_SERVER", "/nonexistent/etk-designer-tests/cups.sock");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
    tables::SetCharSet(tables::CharSet::Ansi);
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
