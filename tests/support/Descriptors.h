#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <climits>
#include <unistd.h>

namespace descriptors {

// How many of this process's descriptors are open on the file whose name was
// path before it was removed or replaced (the system shows such a file as
// "path (deleted)").
inline int onGone(const QString& path)
{
    const QFileInfo file(path);
    const QByteArray gone =
        QFile::encodeName(QFileInfo(file.absolutePath()).canonicalFilePath() + u'/' + file.fileName()) + " (deleted)";
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)) == gone)
            ++n;
    }
    return n;
}

} // namespace descriptors
