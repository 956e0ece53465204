/*
 * Completes a table path: a file name without a dot gets the default extension, then
 * files::resolveCase settles the result.
 */
#include "tables/Engine.h"

#include "files/Lookup.h"

#include <QFileInfo>

namespace tables {

QString resolvePath(const QString& path, const QString& defaultExtension)
{
    QString p = path;
    const QFileInfo given(p);
    if (!given.fileName().contains(QLatin1Char('.')) && !defaultExtension.isEmpty())
        p += defaultExtension;
    return files::resolveCase(p);
}

} // namespace tables
