#include "station/Conventions.h"

#include "station/Version.h"
#include "tables/Engine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace station {

void applyConventions()
{
    QLocale::setDefault(QLocale::c());
    // Installed once per application, which owns it: it goes with the
    // application, and a later start in the same process installs it anew.
    static QPointer<QTranslator> qtbase;
    if (!qtbase && QCoreApplication::instance()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator))
            qtbase = translator;
        else
            delete translator;
    }
    tables::SetCharSet(tables::CharSet::Ansi);
    tables::SetExclusive(false);
    QCoreApplication::setApplicationVersion(version());
}

} // namespace station
