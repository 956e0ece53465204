#pragma once

// A private folder for the files a fuzz target works on, made once per
// process and removed when it ends.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

namespace fuzz {

inline const QString& dir()
{
    static const QString path = [] {
        QByteArray name = QDir::tempPath().toLocal8Bit() + "/etk-fuzz-XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        static QString removeAtExit;
        removeAtExit = QString::fromLocal8Bit(name);
        std::atexit([] { QDir(removeAtExit).removeRecursively(); });
        return removeAtExit;
    }();
    return path;
}

inline QString file(const char* name) { return dir() + QLatin1Char('/') + QLatin1String(name); }

inline void write(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace fuzz
