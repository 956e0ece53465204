#include "files/Lookup.h"

#include <QFileInfo>

namespace files {

QString findEntry(const QString& dir, const QString& name, QDir::Filters filters)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QDir directory(dir.isEmpty() ? QStringLiteral(".") : dir);
    // The name as given, without reading the folder (the renderer looks up
    // its template and pictures at every label).
    const QFileInfo exact(directory.filePath(name));
    if (!name.contains(QLatin1Char('/')) && exact.exists() && (filters & (exact.isDir() ? QDir::Dirs : QDir::Files)))
        return name;
    const QStringList entries = directory.entryList(filters | QDir::NoDotAndDotDot, QDir::Name);
    if (entries.contains(name))
        return name;
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString findInDirectory(const QString& dir, const QString& name, QDir::Filters filters)
{
    const QDir directory(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QString entry = findEntry(dir, name, filters);
    return directory.filePath(entry.isEmpty() ? name : entry);
}

QString resolveCase(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;

    // Walk the parts; where one is missing in the case given, look for one
    // that differs only in case.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    auto join = [](const QString& head, const QString& tail) {
        return head.isEmpty() ? tail : head.endsWith(QLatin1Char('/')) ? head + tail : head + QLatin1Char('/') + tail;
    };
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QString candidate = join(current, part);
        if (QFileInfo::exists(candidate) || part == QLatin1String(".") || part == QLatin1String("..")) {
            current = candidate;
            continue;
        }
        const QString entry = findEntry(current, part);
        if (entry.isEmpty())
            return join(current, parts.mid(i).join(QLatin1Char('/'))); // the rest stays as given
        current = join(current, entry);
    }
    return current;
}

} // namespace files
