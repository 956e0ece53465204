#include "designer/Conventions.h"

#include "resources/Fonts.h"
#include "tables/Engine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace designer {

void applyConventions()
{
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    auto* qtbase = new QTranslator(QCoreApplication::instance());
    if (qtbase->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
    else
        delete qtbase;
    tables::SetCharSet(tables::CharSet::Ansi);
}

} // namespace designer
