/*
 * Drives a serial line through Linux system calls behind functions that use Win32-style names,
 * time-outs and event masks. A descriptor from CreateFile is non-blocking and locked; SetCommState
 * makes the line raw, and ReadFile and WriteFile try the transfer once and then wait in poll() for
 * the rest. EventWait blocks in epoll until bytes arrive or SetCommMask wakes it through a second
 * descriptor. Errors are passed on in errno, which is why several paths save or set it just before
 * they return.
 */
#include "scale/CommApi.h"

// The kernel's termios2 carries any baud rate (BOTHER), which the rates
// 14400, 56000, 128000 and 256000 that Serial offers need; glibc's <termios.h> must
// therefore stay out of this file.
#include <asm/termbits.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace scale::comm {

// GetCommState and SetCommState copy a whole termios2 through Dcb::rest, so a smaller buffer would
// be overrun.
static_assert(sizeof(termios2) <= sizeof(Dcb::rest), "line state does not fit the DCB stand-in");

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, because poll() takes a negative time-out as "wait for ever".
int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// poll() for one descriptor, retried after a signal.
int pollOne(int fd, short events, int timeoutMs, short& revents)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        revents = p.revents;
        return r;
    }
}

// The rates that have a code of their own; others go as BOTHER with the
// number, so that every program reading the line sees 9600 as B9600.
tcflag_t speedCode(quint32 bps)
{
    switch (bps) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return BOTHER;
    }
}

// Looks without waiting. poll() reports hang-up and error unasked, so POLLIN alone is requested,
// and waiting data by itself does not count as a hang-up.
bool hungUp(int fd)
{
    short revents = 0;
    return pollOne(fd, POLLIN, 0, revents) > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL));
}

} // namespace

int CreateFile(const QByteArray& path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps open() from waiting for a carrier and lets the reads and writes below
    // return at once; O_NOCTTY keeps the line from becoming the controlling terminal.
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // An advisory lock: a second CreateFile on the same device fails at once instead of sharing
    // the line. It goes when the descriptor is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may overwrite errno, and the caller needs the reason the lock failed.
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// The two queue sizes are ignored; the call only checks that the descriptor is a terminal line.
bool SetupComm(int fd, quint32, quint32) { return IsCommDevice(fd); }

bool PurgeComm(int fd) { return ::ioctl(fd, TCFLSH, TCIOFLUSH) == 0; }

bool PurgeTransmit(int fd) { return ::ioctl(fd, TCFLSH, TCOFLUSH) == 0; }

bool IsCommDevice(int fd)
{
    termios2 t;
    return ::ioctl(fd, TCGETS2, &t) == 0;
}

// Parity codes are 0 none, 1 odd, 2 even, 3 mark and 4 space; StopBits codes are 0 for one, 1 for
// one and a half and 2 for two. SetCommState takes the same codes.
bool GetCommState(int fd, Dcb& dcb)
{
    termios2 t;
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    // The full state is kept so that SetCommState can start from it and preserve settings that the
    // Dcb has no field for.
    std::memcpy(dcb.rest, &t, sizeof t);
    dcb.filled = true;
    dcb.BaudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        dcb.Parity = 0;
    else if (t.c_cflag & CMSPAR)
        dcb.Parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        dcb.Parity = (t.c_cflag & PARODD) ? 1 : 2;
    // The same CSTOPB bit means one and a half stop bits with five data bits and two otherwise.
    if (t.c_cflag & CSTOPB)
        dcb.StopBits = dcb.ByteSize == 5 ? 1 : 2;
    else
        dcb.StopBits = 0;
    return true;
}

// All changes go into a local copy and reach the driver in the last call, so a value rejected with
// EINVAL leaves the line as it was.
bool SetCommState(int fd, const Dcb& dcb)
{
    termios2 t;
    if (dcb.filled) {
        std::memcpy(&t, dcb.rest, sizeof t);
    } else if (::ioctl(fd, TCGETS2, &t) != 0) {
        return false;
    }

    // Raw bytes: no line editing, no echo, no character translated or
    // dropped, so every byte the scale sends reaches the telegram rules.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns immediately, possibly with 0 bytes. ReadFile therefore does
    // not take 0 for the end of the line.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    t.c_cflag &= ~CSIZE;
    switch (dcb.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: errno = EINVAL; return false;
    }

    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (dcb.Parity) {
    case 0: break;
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: errno = EINVAL; return false;
    }

    switch (dcb.StopBits) {
    case 0: t.c_cflag &= ~CSTOPB; break;
    case 1: // one and a half exists only with five data bits
        if (dcb.ByteSize != 5) {
            errno = EINVAL;
            return false;
        }
        t.c_cflag |= CSTOPB;
        break;
    case 2: t.c_cflag |= CSTOPB; break;
    default: errno = EINVAL; return false;
    }

    if (dcb.BaudRate == 0) {
        errno = EINVAL;
        return false;
    }
    // Output and input rate have separate bit fields in c_cflag; both are cleared before the new
    // code is put into each.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    const tcflag_t code = speedCode(dcb.BaudRate);
    t.c_cflag |= code | (code << IBSHIFT);
    // For a rate without its own code these numbers carry the speed: 14400 goes as BOTHER with
    // 14400 here, 9600 as B9600.
    t.c_ispeed = dcb.BaudRate;
    t.c_ospeed = dcb.BaudRate;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

bool ClearCommError(int fd, quint32& inQueue)
{
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return false;
    // The count is handed over even on a hang-up, so bytes still queued remain known to the
    // caller.
    if (hungUp(fd)) {
        errno = EIO;
        inQueue = static_cast<quint32>(n);
        return false;
    }
    inQueue = static_cast<quint32>(n);
    return true;
}

bool CloseHandle(int fd) { return ::close(fd) == 0; }

bool SetCommMask(int fd, std::atomic<quint32>& maskInForce, int wakeFd, quint32 mask)
{
    // F_GETFD only tests whether the descriptor is open and does not touch the line.
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
        errno = EBADF;
        return false;
    }
    // Stored before the wake-up is written, so that a woken WaitCommEvent already finds the new
    // mask.
    maskInForce.store(mask);
    const quint64 one = 1;
    if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) != sizeof one)
        return false;
    return true;
}

EventWait::EventWait(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return;
    epoll_event port{};
    // Edge-triggered: bytes left unread do not wake the wait again, only new arrivals do. The wake
    // descriptor below is level-triggered and has to be drained instead.
    port.events = EPOLLIN | EPOLLET | EPOLLRDHUP;
    port.data.fd = fd;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &port) != 0 ||
        (wakeFd >= 0 && ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, wakeFd, &wake) != 0)) {
        int e = errno;
        ::close(m_epoll);
        // Marks the object unusable; WaitCommEvent then fails with EBADF.
        m_epoll = -1;
        errno = e;
    }
}

EventWait::~EventWait()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
}

// Returns true with events at 0 when only the mask was changed, so a caller has to check events
// before reading. A hang-up fails with EIO whatever the mask says.
bool EventWait::WaitCommEvent(const std::atomic<quint32>& maskInForce, quint32& events)
{
    events = 0;
    if (m_epoll < 0) {
        errno = EBADF;
        return false;
    }
    for (;;) {
        epoll_event ev[2];
        int n = ::epoll_wait(m_epoll, ev, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bool maskChanged = false;
        bool received = false;
        for (int i = 0; i < n; ++i) {
            if (ev[i].data.fd == m_wakeFd) {
                quint64 count;
                // Reads until nothing is left, which needs a non-blocking wake descriptor; on a
                // blocking one the second read could hang.
                while (::read(m_wakeFd, &count, sizeof count) == sizeof count) {
                }
                maskChanged = true;
            } else {
                if (ev[i].events & (EPOLLHUP | EPOLLERR)) {
                    errno = EIO;
                    return false;
                }
                if (ev[i].events & EPOLLIN)
                    received = true;
            }
        }
        if (received && (maskInForce.load() & 0x0001))
            events |= 0x0001; // EV_RXCHAR
        if (maskChanged || events)
            return true;
        // Only events outside the mask: keep waiting.
    }
}

// Reads up to count bytes under Win32-style time-outs. A time-out is no error: the result is Done,
// with done below count. FailedAtOnce comes from the first attempt, FailedPending from the waiting
// loop.
Io ReadFile(int fd, char* buffer, quint32 count, const CommTimeouts& to, quint32& done)
{
    done = 0;
    ssize_t r = ::read(fd, buffer, count);
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        return Io::FailedAtOnce;
    if (r > 0)
        done = static_cast<quint32>(r);
    if (done == count)
        return Io::Done;
    // Asked only when nothing was read, so bytes that arrived before a hang-up are still
    // delivered.
    if (done == 0 && hungUp(fd)) {
        errno = EIO;
        return Io::FailedAtOnce;
    }

    constexpr quint32 maxdword = 0xFFFFFFFFu;
    const bool interval = to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != maxdword;
    // Return at once with what is there.
    if (to.ReadIntervalTimeout == maxdword && to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0)
        return Io::Done;
    // Return with the first byte, or after the constant.
    const bool anyByte = to.ReadIntervalTimeout == maxdword && to.ReadTotalTimeoutMultiplier == maxdword &&
                         to.ReadTotalTimeoutConstant > 0 && to.ReadTotalTimeoutConstant < maxdword;
    if (anyByte && done > 0)
        return Io::Done;

    // The total grows with the request: multiplier 2, constant 50 and count 10 give 70 ms. A total
    // of 0 means no overall limit.
    quint64 totalMs = anyByte ? to.ReadTotalTimeoutConstant
                              : quint64(to.ReadTotalTimeoutMultiplier) * count + to.ReadTotalTimeoutConstant;
    const bool hasTotal = totalMs > 0;
    const auto start = Clock::now();
    const auto totalDeadline = start + std::chrono::milliseconds(hasTotal ? totalMs : 0);
    auto lastByte = Clock::now();

    // The read is pending from here on.
    while (done < count) {
        // Without a total limit the wait for the first byte has no end.
        int wait = -1;
        if (hasTotal)
            wait = msLeft(totalDeadline);
        // The gap timer starts with the first byte, and the shorter wait wins: 40 ms of the total
        // and 20 ms of the gap left give 20.
        if (interval && done > 0) {
            int iv = msLeft(lastByte + std::chrono::milliseconds(to.ReadIntervalTimeout));
            wait = wait < 0 ? iv : std::min(wait, iv);
        }
        short revents = 0;
        int p = pollOne(fd, POLLIN, wait, revents);
        if (p < 0)
            return Io::FailedPending;
        if (p == 0)
            return Io::Done; // a time-out ran out: what arrived is the result
        r = ::read(fd, buffer + done, count - done);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return Io::FailedPending;
        }
        // Zero bytes without a hang-up only means that nothing is there yet.
        if (r == 0) {
            if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
                errno = EIO;
                return Io::FailedPending;
            }
            continue;
        }
        done += static_cast<quint32>(r);
        lastByte = Clock::now();
        if (anyByte)
            return Io::Done;
    }
    return Io::Done;
}

// Only a failing first write gives FailedAtOnce. Later errors and time-outs also return Done, so
// the caller has to compare written with length and consult errno.
Io WriteFile(int fd, const char* data, quint32 length, const CommTimeouts& to, int waitLimitMs, quint32& written)
{
    written = 0;
    ssize_t w = ::write(fd, data, length);
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        return Io::FailedAtOnce;
    quint32 done = w > 0 ? static_cast<quint32>(w) : 0;
    if (done == length) {
        written = done;
        return Io::Done;
    }

    // Pending: the driver's own time-out ends it with what went out; our
    // wait ends it with nothing.
    const quint64 driverMs = quint64(to.WriteTotalTimeoutMultiplier) * length + to.WriteTotalTimeoutConstant;
    const auto start = Clock::now();
    // Multiplier 1, constant 100 and length 50 give 150 ms. With a wait limit of 500 the driver's
    // time-out ends the transfer and the partial count is reported; with a limit of 100 the wait
    // ends first and written becomes 0.
    const bool driverFirst = driverMs > 0 && driverMs <= quint64(waitLimitMs);
    const auto deadline = start + std::chrono::milliseconds(driverFirst ? driverMs : quint64(waitLimitMs));
    while (done < length) {
        short revents = 0;
        int p = pollOne(fd, POLLOUT, msLeft(deadline), revents);
        // If POLLOUT is set as well, the write is still tried and reports the error itself.
        if (p < 0 || (p > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLOUT))) {
            if (p > 0)
                errno = EIO;
            written = done; // the transfer ended in an error
            return Io::Done;
        }
        if (p == 0)
            break;
        w = ::write(fd, data + done, length - done);
        if (w < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            written = done;
            return Io::Done;
        }
        done += static_cast<quint32>(w);
    }
    if (done == length) {
        written = done;
        return Io::Done;
    }
    if (driverFirst) {
        written = done;
        errno = ETIMEDOUT;
        return Io::Done;
    }
    // Not finished in time: end the transfer before its buffer goes.
    int e = ETIMEDOUT;
    // Discards only what the driver still holds; bytes already sent cannot be recalled, although
    // written is 0. errno is set afterwards because the ioctl may change it.
    PurgeTransmit(fd);
    errno = e;
    written = 0;
    return Io::Done;
}

} // namespace scale::comm
