#include "maintenance/StationLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace maintenance {

StationLock::StationLock(const QString& workDir)
{
    // An existing lock file is only opened, never written: a second program
    // that is turned away leaves every file as it was.
    const QByteArray lockFile = QFile::encodeName(workDir + QLatin1Char('/') + fileName());
    m_fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        m_fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(workDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    m_state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(m_fd);
    m_fd = -1;
}

StationLock::~StationLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace maintenance
