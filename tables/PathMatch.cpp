#include "tables/Engine.h"

#include <QDir>
#include <QFileInfo>

namespace tables {

QString resolvePath(const QString& path, const QString& defaultExtension)
{
    QString p = path;
    const QFileInfo given(p);
    if (!given.fileName().contains(QLatin1Char('.')) && !defaultExtension.isEmpty())
        p += defaultExtension;
    if (QFileInfo::exists(p))
        return p;

    // Walk the components; where one is missing in the case given, look for
    // one that differs only in case.
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QString candidate = current.isEmpty()                    ? part
                                  : current.endsWith(QLatin1Char('/')) ? current + part
                                                                       : current + QLatin1Char('/') + part;
        QString next = candidate;
        if (!QFileInfo::exists(candidate) && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            bool found = false;
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = current.isEmpty()                    ? e
                           : current.endsWith(QLatin1Char('/')) ? current + e
                                                                : current + QLatin1Char('/') + e;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // Nothing matches: the rest stays as given.
                QString rest = parts.mid(i).join(QLatin1Char('/'));
                if (current.isEmpty())
                    return rest;
                return current.endsWith(QLatin1Char('/')) ? current + rest : current + QLatin1Char('/') + rest;
            }
        }
        current = next;
    }
    return current;
}

} // namespace tables
