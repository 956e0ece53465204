#pragma once

// The serial port of the scale link.
//
// Serial has fields, properties and operations for every step of the scale
// link, each with its result, its limits and an English failure text. Its
// port calls are in CommApi.h:
// the exclusive open is open() plus flock(), the line settings are termios,
// the time-outs are kept and honoured by Read and Write, the event wait is an
// edge-triggered epoll on the port plus an eventfd that every mask change
// signals.
//
// No operation throws: each returns its result and leaves errno and an
// English description of the most recent failure in the object (ErrorCode,
// ErrorDesc). Properties are overloads: Baud() reads, Baud(v) assigns and
// returns the value held afterwards.
//
// Threads: every operation runs on the GUI thread. EnableEvents starts one
// watcher thread (CommWatchProc) that posts a CommNotifyEvent (our
// WM_COMMNOTIFY) to the owner object for each wait that reports a received
// character; it never touches data. The two share only the WatchBlock, whose
// stop and done words are atomics; there is no lock. The watcher also notes
// when it saw the first received character after the open (it reads nothing
// for it), which tells whether the line was quiet when the port opened.
// The moments come from the port's clock: the steady clock, or a test's own
// (setClock), so that a test decides how long the line was quiet.
//
// Port names "Com1" to "Com7" (any case) resolve to the entry of that name
// (any case) in the working directory, usually a symlink the administrator
// sets (Com1 -> /dev/serial/by-id/...); without one, to /dev/ttyS0 to
// /dev/ttyS6. Any other name is opened as the path it is.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace scale {

namespace comm {
struct Dcb;
struct CommTimeouts;
} // namespace comm

class Serial {
public:
    // The event mask bit of a received character (EV_RXCHAR).
    static constexpr quint32 EV_RXCHAR = 0x0001;
    // ReadIntervalTimeout value meaning "no interval limit" (MAXDWORD).
    static constexpr quint32 MAXDWORD = 0xFFFFFFFFu;

    using Clock = std::chrono::steady_clock;
    // Where the port reads the time: the moment of the open and of the first
    // character after it. Called on the GUI thread and on the watcher's.
    using Now = std::function<Clock::time_point()>;

    // Block shared with the watcher thread: the port, the control it posts
    // to, the events asked for and the two flags (stop request, watcher
    // ended); then the mask in force with the descriptor that wakes the
    // watcher when it changes, and the watcher's note of the first
    // character after the open.
    struct WatchBlock {
        int Port = -1; // copy of PortHandle
        QObject* Window = nullptr; // copy of OwnerWindow
        quint32 EventMask = 0; // EV_ bits given to EnableEvents
        std::atomic<quint32> StopRequested{0}; // 1 asks the watcher to end
        std::atomic<quint32> ThreadDone{1}; // 1 while no watcher runs
        std::atomic<quint32> CommMask{0}; // the mask in force (SetCommMask)
        int WakeFd = -1; // eventfd signalled at every mask change
        std::atomic<qint64> FirstByteAt{0}; // Clock ticks when the watcher first saw a
            // character since the open; 0: none yet
        qint64 OpenedAt = 0; // Clock ticks of the open (written by Open)
        Now ClockNow; // the port's clock (set while no watcher runs)
        std::atomic<quint32> Watching{0}; // 1 once the watcher has looked at the queue
            // and waits for arrivals: a character from then on is timed when it comes
        std::atomic<quint32> Notified{0}; // notifications posted since EnableEvents
    };

    // workingDirectory: where "Com1".."Com7" entries are looked up.
    // owner: receives the CommNotifyEvents (may be set later, or never).
    explicit Serial(const QString& workingDirectory, QObject* owner = nullptr);
    virtual ~Serial();
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    void setWorkingDirectory(const QString& dir) { m_workingDirectory = dir; }
    QString workingDirectory() const { return m_workingDirectory; }
    void setOwnerWindow(QObject* owner) { OwnerWindow = owner; }
    QObject* ownerWindow() const { return OwnerWindow; }

    // The device path that Open would use for this name (for messages and
    // the set-up notes); empty for an empty name.
    QString resolvePortName(const QString& portName) const;

    // ---- operations --------------------------------------------------
    // An object whose port is still open (a weighing that never ended)
    // first closes its own earlier port and stops its watcher.
    bool Open(const QString& portName);
    bool Close();
    bool EnableEvents(quint32 eventMask);

    // The steps Open and Close are made of and the transfers, virtual so
    // that a test may derive and make one fail, or stand in for a line.
    virtual QByteArray Read(quint32 count = 1);
    virtual bool DisableEvents();
    virtual bool Flush();
    virtual bool GetProtocol();
    virtual bool GetTimeOut();
    virtual bool SetProtocol();
    virtual bool SetTimeOut();
    virtual quint32 Write(const QByteArray& data); // bytes written; waits at most 1000 ms
    virtual QString ErrorDesc() const;
    virtual quint32 ReceiverPending();

    // ---- properties (assignment returns the value held afterwards) ----
    // Accepted: 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 128000 256000.
    quint32 Baud() const;
    quint32 Baud(quint32 value);
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    quint32 Parity() const;
    quint32 Parity(quint32 value);
    // 7 or 8.
    quint32 ByteSize() const;
    quint32 ByteSize(quint32 value);
    // 0 one, 1 one and a half, 2 two.
    quint32 StopBits() const;
    quint32 StopBits(quint32 value);

    quint32 ReadIntervalTimeout() const;
    quint32 ReadIntervalTimeout(quint32 ms);
    quint32 ReadTimeoutMultiplier() const;
    quint32 ReadTimeoutMultiplier(quint32 ms);
    quint32 ReadTimeoutConstant() const;
    quint32 ReadTimeoutConstant(quint32 ms);
    quint32 WriteTimeoutMultiplier() const;
    quint32 WriteTimeoutMultiplier(quint32 ms);
    quint32 WriteTimeoutConstant() const;
    quint32 WriteTimeoutConstant(quint32 ms);

    quint32 ReceiveBufferSize() const { return m_receiveBufferSize; }
    quint32 ReceiveBufferSize(quint32 bytes) { return m_receiveBufferSize = bytes; }
    quint32 TransmitBufferSize() const { return m_transmitBufferSize; }
    quint32 TransmitBufferSize(quint32 bytes) { return m_transmitBufferSize = bytes; }

    bool IsOpen() const { return m_isOpen; }
    QString ErrorCode() const; // errno of the most recent failure, as decimal text

    // ---- the first character after the open ----------------------------
    // The clock the port reads (empty: the steady clock). Set it while no
    // watcher runs; a test's clock must be safe to call from two threads.
    void setClock(Now now);
    // When the latest Open emptied the port's input queue (every Open
    // notes it, also one that fails), and how many Opens this object has
    // run: a new count is a new opening, also at the same moment.
    Clock::time_point OpenedAt() const { return m_openedAt; }
    quint64 OpenCount() const { return m_openCount; }
    // From that moment to the first received character the watcher saw;
    // nothing while none was seen since the open. A scale that streams
    // sends its next byte within about a millisecond of any moment, so a
    // longer delay means that the port did not open inside a telegram.
    std::optional<Clock::duration> FirstByteDelay() const;

    // ---- state, read only (for the owner and the tests) -----------------
    bool EventsEnabled() const { return m_eventsEnabled; }
    int PortHandle() const { return m_portHandle; }
    quint32 LastErrorCode() const { return m_lastErrorCode; }
    const WatchBlock& watchBlock() const { return *m_watchBlock; }

    // The watcher thread's body (also callable directly by a test).
    // Returns 1 after a requested end, 0 after a failure.
    static quint32 CommWatchProc(WatchBlock* block);

    // ---- the two message boxes ----------------------------------------
    // "SetCommMask failed!" (caption "CommWatchProc Error") comes from the
    // watcher, "Not all bytes requested returned." (caption "ReadTest") from
    // Read. The hook decides how they are shown; the program installs one
    // that shows them on the GUI thread (SerialMessageHook). It is called on
    // whichever thread asks and must not block the watcher. Without a hook
    // the text goes to the Qt warning log. Install it once at start.
    using MessageHook = std::function<void(const QString& text, const QString& caption)>;
    static void setMessageHook(MessageHook hook);
    static bool hasMessageHook();

private:
    void fail(const char* text, int errorCode);
    void fail(const char* text); // errno at this moment
    static void showMessage(const QString& text, const QString& caption);
    void joinWatcher();
    void noteOpen(); // OpenedAt := now, no first character seen yet
    Clock::time_point now() const;

    // The fields, each named after its property.
    int m_portHandle = -1; // PortHandle
    bool m_eventsEnabled = false; // EventsEnabled
    std::unique_ptr<WatchBlock> m_watchBlock; // WatchBlock
    std::unique_ptr<comm::Dcb> m_lineSettings; // LineSettings
    std::unique_ptr<comm::CommTimeouts> m_timeouts; // Timeouts
    quint32 m_lastErrorCode = 0; // LastErrorCode
    QString m_lastErrorText; // LastErrorText
    QObject* OwnerWindow = nullptr; // OwnerWindow
    quint32 m_transmitBufferSize = 4096; // TransmitBufferSize
    quint32 m_receiveBufferSize = 4096; // ReceiveBufferSize
    bool m_isOpen = false; // IsOpen

    // Linux: the time-outs as last written to the port (SetCommTimeouts),
    // which Read and Write honour, and the watcher thread itself.
    std::unique_ptr<comm::CommTimeouts> m_portTimeouts;
    Clock::time_point m_openedAt{};
    quint64 m_openCount = 0;
    Now m_now;
    std::thread m_watcher;
    QString m_workingDirectory;
};

} // namespace scale
