#pragma once

// The port calls Serial is made of, named after what each does to the port
// (CreateFile, SetupComm, PurgeComm, ReadFile ...), done with open(), flock(),
// termios, FIONREAD, epoll and an eventfd. Every function returns false (or
// -1) on failure and leaves the reason in errno, which Serial keeps as its
// error code.

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

namespace scale::comm {

// Stand-in of the DCB: the four settings Serial changes, and the rest of the
// line state (termios flags and special characters) as GetCommState found
// it, kept opaque here.
struct Dcb {
    quint32 BaudRate = 0;
    quint8 ByteSize = 0;
    quint8 Parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
    quint8 StopBits = 0; // 0 one, 1 one and a half, 2 two
    bool filled = false; // GetCommState ran at least once
    alignas(8) unsigned char rest[64] = {};
};

struct CommTimeouts {
    quint32 ReadIntervalTimeout = 0;
    quint32 ReadTotalTimeoutMultiplier = 0;
    quint32 ReadTotalTimeoutConstant = 0;
    quint32 WriteTotalTimeoutMultiplier = 0;
    quint32 WriteTotalTimeoutConstant = 0;
};

// CreateFileA(name, read|write, share 0, OPEN_EXISTING, overlapped):
// open(O_RDWR | O_NOCTTY | O_NONBLOCK) plus flock(LOCK_EX | LOCK_NB), which
// refuses a second open even for root. -1 when missing or already held.
int CreateFile(const QByteArray& path);
// SetupComm: the queue sizes are kept by the caller; fails (ENOTTY) when the
// handle is no serial device.
bool SetupComm(int fd, quint32 receiveSize, quint32 transmitSize);
// PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR).
bool PurgeComm(int fd);
// Discards output still queued (ends a write that ran out of time).
bool PurgeTransmit(int fd);
bool GetCommState(int fd, Dcb& dcb);
// Raw mode (no echo, no line editing, no character translation), receiver
// on, modem lines ignored, plus the four settings; flow control as found.
bool SetCommState(int fd, const Dcb& dcb);
// A serial device handle (GetCommTimeouts/SetCommTimeouts check only this:
// the time-outs themselves live in the caller and are honoured by the
// ReadFile/WriteFile below).
bool IsCommDevice(int fd);
// ClearCommError: bytes waiting in the input queue. Fails on a hung-up line.
bool ClearCommError(int fd, quint32& inQueue);
bool CloseHandle(int fd);

// SetCommMask: stores the mask and wakes a WaitCommEvent waiting on it.
// Fails (EBADF) when fd is no open descriptor.
bool SetCommMask(int fd, std::atomic<quint32>& maskInForce, int wakeFd, quint32 mask);

// WaitCommEvent: blocks until a character arrives (reported as EV_RXCHAR
// when the mask in force has it), or the mask is changed (events 0). Fails
// when the line hangs up or goes away (POLLHUP, POLLERR). Characters are
// reported as they arrive (edge-triggered), not while they merely wait in
// the queue, so that unread bytes do not make it spin.
class EventWait {
public:
    EventWait(int fd, int wakeFd);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;
    bool valid() const { return m_epoll >= 0; }
    bool WaitCommEvent(const std::atomic<quint32>& maskInForce, quint32& events);

private:
    int m_fd;
    int m_wakeFd;
    int m_epoll = -1;
};

enum class Io { Done, FailedAtOnce, FailedPending };

// ReadFile with Serial's time-out rules: returns when count bytes are
// read, or the total time-out (multiplier * count + constant) or the
// interval time-out between two bytes ran out, or at once with what is there
// when ReadIntervalTimeout is MAXDWORD and both totals are 0.
Io ReadFile(int fd, char* buffer, quint32 count, const CommTimeouts& timeouts, quint32& done);

// WriteFile and the 1000 ms wait for it. The driver's own write time-out
// (multiplier * length + constant, 0 for none) ends a write with the bytes
// written so far; a write still unfinished when waitLimitMs runs out is
// ended (its queued output discarded) and reports written 0.
Io WriteFile(int fd, const char* data, quint32 length, const CommTimeouts& timeouts, int waitLimitMs, quint32& written);

} // namespace scale::comm
