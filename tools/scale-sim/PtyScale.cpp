#include "tools/scale-sim/PtyScale.h"

#include "files/Io.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace scalesim {

PtyScale::PtyScale() { openPair(); }

PtyScale::~PtyScale()
{
    closePair();
    if (!m_link.isEmpty()) {
        const QFileInfo info(m_link);
        if (info.isSymLink())
            QFile::remove(m_link);
    }
}

bool PtyScale::openPair()
{
    m_error.clear();
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        m_error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        m_error = QStringLiteral("no name for the pseudo-terminal");
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        m_error = QStringLiteral("cannot open %1: %2")
                      .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        return false;
    }
    termios t;
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(slave, TCSANOW, &t);
    }
    // Packet mode: every read of the master begins with a status byte, and
    // a flush on the slave side comes as a status of its own.
    int on = 1;
    if (::ioctl(master, TIOCPKT, &on) != 0) {
        m_error = QStringLiteral("no packet mode on the pseudo-terminal: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

void PtyScale::closePair()
{
    for (int* fd : {&m_slave, &m_master, &m_pulled}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool PtyScale::linkAt(const QString& linkPath)
{
    if (!valid())
        return false;
    const QFileInfo info(linkPath);
    if (info.isSymLink()) {
        QFile::remove(linkPath);
    } else if (info.exists()) {
        m_error = QStringLiteral("%1 exists and is no symlink; not replaced").arg(linkPath);
        return false;
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), QFile::encodeName(linkPath).constData()) != 0) {
        m_error = QStringLiteral("cannot link %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_link = linkPath;
    return true;
}

qint64 PtyScale::send(const QByteArray& bytes)
{
    if (m_master < 0)
        return -1;
    // A full line (EAGAIN) or a closed one loses the rest.
    int err = 0;
    size_t sent = 0;
    files::writeAll(m_master, bytes.constData(), static_cast<size_t>(bytes.size()), err, &sent);
    return static_cast<qint64>(sent);
}

int PtyScale::waitingAtDevice() const
{
    int n = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &n) != 0)
        return -1;
    return n;
}

QByteArray PtyScale::drain()
{
    QByteArray out;
    if (m_master < 0)
        return out;
    char buf[4096];
    for (;;) {
        ssize_t r = ::read(m_master, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (buf[0] == TIOCPKT_DATA)
            out.append(buf + 1, r - 1);
        else if (buf[0] & TIOCPKT_FLUSHREAD)
            ++m_inputFlushes;
    }
    return out;
}

void PtyScale::unplug()
{
    // The device goes with the master side; the scale's own end of the
    // pulled line stays open, so that its number is not given to another
    // pseudo-terminal (a test running beside) while the link dangles.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    if (m_pulled >= 0)
        ::close(m_pulled);
    m_pulled = m_slave;
    m_slave = -1;
}

bool PtyScale::plugIn()
{
    // The new line is opened while the old number is still held, so it
    // gets a name of its own.
    const int pulled = m_pulled;
    m_pulled = -1;
    closePair();
    const bool opened = openPair();
    if (pulled >= 0)
        ::close(pulled);
    if (!opened)
        return false;
    return m_link.isEmpty() || linkAt(m_link);
}

} // namespace scalesim
