/*
 * Syncs each finished file on a small thread of its own and joins them all in finish(), with the
 * engine's write-behind switched on meanwhile; separately, keeps files due for replacement open
 * and passes their descriptors on for late closing.
 */
#include "maintenance/WriteThrough.h"

#include "files/Io.h"
#include "maintenance/StagingArea.h"
#include "tables/Engine.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace maintenance {

namespace {

void* syncFile(void* name)
{
    const int fd = ::open(static_cast<const char*>(name), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        files::syncData(fd); // what fails here fails again at the replacement's own sync
        ::close(fd);
    }
    return nullptr;
}

} // namespace

WriteThrough::WriteThrough() { tables::SetWriteBehind(true); }

WriteThrough::~WriteThrough()
{
    finish();
    tables::SetWriteBehind(false);
}

void WriteThrough::add(const QString& path)
{
    // Each name has its own heap allocation, so the pointer its thread reads stays valid when the
    // vector grows.
    m_names.push_back(std::make_unique<QByteArray>(QFile::encodeName(path)));
    pthread_t thread;
    if (files::startSmallThread(syncFile, m_names.back()->data(), &thread))
        m_threads.push_back(thread);
    else
        syncFile(m_names.back()->data()); // no thread to be had: here and now
}

void WriteThrough::finish()
{
    for (pthread_t t : m_threads)
        ::pthread_join(t, nullptr);
    m_threads.clear();
    // Only after the joins, as the threads read these names; a repeated call finds both lists
    // empty.
    m_names.clear();
}

void ReleaseLater::hold(const QString& dir)
{
    for (const QString& name : StagingArea::files()) {
        const QString path = tables::resolvePath(dir + QLatin1Char('/') + name, QString());
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // A file that is missing or cannot be opened is skipped.
        if (fd >= 0)
            m_fds.push_back(fd);
    }
}

ReleaseLater::~ReleaseLater() { files::closeLater(std::move(m_fds)); }

} // namespace maintenance
