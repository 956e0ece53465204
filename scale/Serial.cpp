/*
 * Runs the serial port of a scale: opening and setting up the line, moving bytes, and a second
 * thread that tells the owner when characters arrive. Open purges the port, puts its time-outs and
 * line settings in force and notes the moment; EnableEvents then starts the watcher, which posts
 * events and leaves the bytes for Read on the owner's side. Both threads meet in the
 * heap-allocated WatchBlock, whose plain fields are written only while no watcher runs. Property
 * setters change copies in memory, which reach the port through SetProtocol and SetTimeOut.
 * Failures are kept as text and errno until the next failure replaces them.
 */
#include "scale/Serial.h"

#include "files/Lookup.h"

#include "scale/CommApi.h"
#include "scale/CommNotifyEvent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace scale {

namespace {

Serial::MessageHook& messageHook()
{
    // One hook for all Serial objects, made at first use, so it does not depend on the order in
    // which static objects are initialised.
    static Serial::MessageHook hook;
    return hook;
}

constexpr quint32 acceptedBauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000};

// Limits the wait of a Write separately from the port's own write time-out; a write cut off by
// this limit counts as 0 bytes written.
constexpr int writeWaitMs = 1000;

} // namespace

Serial::Serial(const QString& workingDirectory, QObject* owner)
    : m_watchBlock(std::make_unique<WatchBlock>()), m_lineSettings(std::make_unique<comm::Dcb>()),
      m_timeouts(std::make_unique<comm::CommTimeouts>()), m_portTimeouts(std::make_unique<comm::CommTimeouts>()),
      m_workingDirectory(workingDirectory)
{
    OwnerWindow = owner;
    // May fail and leave -1; EnableEvents then tries once more before it starts a thread.
    m_watchBlock->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// Virtual calls made from here, also those inside Close, reach Serial's own versions, because the
// derived part of the object is already gone.
Serial::~Serial()
{
    // The owner normally closes the port first; should it not, the watcher
    // must still end before its block goes, and the port is closed too.
    if (m_portHandle >= 0)
        Close();
    else if (m_eventsEnabled)
        DisableEvents();
    if (m_watcher.joinable() && m_watchBlock->ThreadDone.load() == 0) {
        // The release failed (the handle was taken away under us): wake the
        // watcher directly, it ends at the stop request.
        m_watchBlock->StopRequested.store(1);
        // The stop word is set before the wake-up, so the watcher finds it when its wait returns.
        // An eventfd takes a full eight-byte value, hence the quint64.
        const quint64 one = 1;
        if (m_watchBlock->WakeFd >= 0) {
            [[maybe_unused]] auto n = ::write(m_watchBlock->WakeFd, &one, sizeof one);
        }
    }
    joinWatcher();
    // Closed after the join, as the watcher waits on this descriptor until it ends.
    if (m_watchBlock->WakeFd >= 0)
        ::close(m_watchBlock->WakeFd);
}

// ---- messages -------------------------------------------------------

void Serial::setMessageHook(MessageHook hook) { messageHook() = std::move(hook); }

bool Serial::hasMessageHook() { return static_cast<bool>(messageHook()); }

void Serial::showMessage(const QString& text, const QString& caption)
{
    if (const auto& hook = messageHook())
        hook(text, caption);
    else
        qWarning().noquote() << caption << ":" << text;
}

void Serial::fail(const char* text, int errorCode)
{
    m_lastErrorText = QString::fromLatin1(text);
    m_lastErrorCode = static_cast<quint32>(errorCode);
}

// errno is read as the argument, before the text is converted, so an allocation there cannot
// change the code that is kept. Call it straight after the failed call.
void Serial::fail(const char* text) { fail(text, errno); }

QString Serial::ErrorDesc() const { return m_lastErrorText; }

QString Serial::ErrorCode() const { return QString::number(m_lastErrorCode); }

// ---- names ------------------------------------------------------------

QString Serial::resolvePortName(const QString& portName) const
{
    if (portName.isEmpty())
        return {};
    // "com3" matches at n = 3: an entry of that name in the working directory wins, otherwise the
    // result is /dev/ttyS2. "Com8" matches nothing and is returned unchanged as a path.
    for (int n = 1; n <= 7; ++n) {
        const QString com = QStringLiteral("Com%1").arg(n);
        if (portName.compare(com, Qt::CaseInsensitive) != 0)
            continue;
        if (!m_workingDirectory.isEmpty()) {
            if (const QString entry = files::findEntry(m_workingDirectory, com); !entry.isEmpty())
                return QDir(m_workingDirectory).filePath(entry);
        }
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return portName;
}

// ---- open and close ---------------------------------------------------

bool Serial::Open(const QString& portName)
{
    // A weighing that never ended left the port open: close it (and stop
    // its watcher) so that the next label weighs again.
    if (m_portHandle >= 0)
        Close();
    // Counted and noted before the port is tried, so a failed Open also has its own number and
    // moment and keeps no first character from the opening before.
    ++m_openCount;
    noteOpen();

    bool result = false;
    m_portHandle = comm::CreateFile(QFile::encodeName(resolvePortName(portName)));
    if (m_portHandle < 0) {
        fail("CreateFile failed in Open.");
    } else if (!comm::SetupComm(m_portHandle, m_receiveBufferSize, m_transmitBufferSize)) {
        fail("SetupComm failed in Open.");
    } else {
        // The result is settled here: a step failing below ends the set-up early and shows in
        // ErrorDesc and ErrorCode, not in the return value.
        result = true;
        do {
            const bool flushed = Flush();
            noteOpen(); // the queue is empty from here on
            if (!flushed)
                break;
            // With these values Read(1) waits at most 500 * 1 + 1000 = 1500 ms and Read(4) 3000
            // ms; a write gets 1000 ms whatever its length.
            ReadIntervalTimeout(MAXDWORD);
            ReadTimeoutMultiplier(500);
            ReadTimeoutConstant(1000);
            WriteTimeoutMultiplier(0);
            WriteTimeoutConstant(1000);
            if (!SetTimeOut())
                break;
            // Must come before the four setters: it overwrites the settings in memory with those
            // of the line, and also fetches the line state that SetProtocol hands back.
            if (!GetProtocol())
                break;
            Baud(9600);
            Parity(0);
            ByteSize(8);
            StopBits(0);
            SetProtocol();
        } while (false);
    }
    m_isOpen = result;
    return result;
}

bool Serial::Close()
{
    if (m_portHandle < 0)
        return false;
    // The watcher is stopped before the descriptor is closed, because it waits on a copy of the
    // number, which the system may give to another file afterwards.
    if (m_eventsEnabled)
        DisableEvents();
    Flush();
    if (comm::CloseHandle(m_portHandle)) {
        m_isOpen = false;
        m_portHandle = -1;
        return true;
    }
    fail("CloseHandle failed.");
    // Linux releases the descriptor even when close() reports an error; to
    // keep the number would be to close someone else's file later.
    m_isOpen = false;
    m_portHandle = -1;
    return false;
}

void Serial::setClock(Now now) { m_now = std::move(now); }

// The watcher reads its own copy of the clock, taken in EnableEvents.
Serial::Clock::time_point Serial::now() const { return m_now ? m_now() : Clock::now(); }

void Serial::noteOpen()
{
    // No watcher runs here: Open stopped any earlier one with its Close.
    m_openedAt = now();
    m_watchBlock->OpenedAt = m_openedAt.time_since_epoch().count();
    m_watchBlock->FirstByteAt.store(0);
}

std::optional<Serial::Clock::duration> Serial::FirstByteDelay() const
{
    const qint64 at = m_watchBlock->FirstByteAt.load();
    if (at == 0)
        return std::nullopt;
    // Opened at tick 5000 and first character at tick 5300 gives 300 ticks. Characters already
    // waiting when the watch began were noted with the moment of the open and give 0.
    return Clock::time_point(Clock::duration(at)) - m_openedAt;
}

// ---- the watcher --------------------------------------------------------

bool Serial::EnableEvents(quint32 eventMask)
{
    // A watcher that ended by itself leaves this flag set, so DisableEvents is needed before
    // events can be enabled again.
    if (m_eventsEnabled)
        return false;
    WatchBlock& b = *m_watchBlock;
    // Without its wake-up the watcher could never be stopped.
    if (b.WakeFd < 0)
        b.WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (b.WakeFd < 0) {
        fail("CreateThread failed in EnableEvent.");
        return false;
    }
    joinWatcher(); // the thread object of an earlier watcher, ended and stopped
    // The whole block is filled before the thread is made; starting the thread makes the plain
    // fields visible to it.
    b.Port = m_portHandle;
    b.Window = OwnerWindow;
    b.EventMask = eventMask;
    b.ClockNow = m_now;
    b.StopRequested.store(0);
    b.Watching.store(0);
    b.Notified.store(0);
    b.ThreadDone.store(0);
    try {
        // The reference stays good because the block is on the heap and the destructor joins the
        // thread before releasing it.
        m_watcher = std::thread([&b] { CommWatchProc(&b); });
    } catch (const std::system_error& e) {
        // No thread will set this word, so it goes back to its idle value here. The code comes
        // from the exception, as errno need not hold the reason.
        b.ThreadDone.store(1);
        fail("CreateThread failed in EnableEvent.", e.code().value());
        return false;
    }
    m_eventsEnabled = true;
    return true;
}

namespace {

// The first note since the open stays; 0 is kept free for "none yet".
void noteFirstByte(Serial::WatchBlock* block, qint64 at)
{
    if (block->FirstByteAt.load() != 0)
        return;
    qint64 none = 0;
    // Stores only while the word is still 0. A test clock standing at 0 is noted as 1, one tick
    // late, rather than read as no character.
    block->FirstByteAt.compare_exchange_strong(none, at == 0 ? 1 : at);
}

} // namespace

// Runs on the watcher thread and leaves the Serial object's own fields alone, so a failed wait
// ends the thread without clearing EventsEnabled. The thread started by EnableEvents drops the
// return value.
quint32 Serial::CommWatchProc(WatchBlock* block)
{
    quint32 result = 0;
    if (!comm::SetCommMask(block->Port, block->CommMask, block->WakeFd, block->EventMask)) {
        showMessage(QStringLiteral("SetCommMask failed!"), QStringLiteral("CommWatchProc Error"));
    } else {
        block->ThreadDone.store(0);
        result = 1;
        comm::EventWait wait(block->Port, block->WakeFd);
        // Characters that were waiting before the watch began came at some
        // moment since the open that nobody saw: count them as come at once.
        quint32 waiting = 0;
        if (comm::ClearCommError(block->Port, waiting) && waiting > 0)
            noteFirstByte(block, block->OpenedAt);
        block->Watching.store(1);
        // The stop word is read before each wait, so a stop requested while the thread was still
        // starting ends the loop without waiting, with the result 1.
        while (block->StopRequested.load() == 0) {
            quint32 events = 0;
            if (!wait.WaitCommEvent(block->CommMask, events)) {
                result = 0;
                break;
            }
            // A mask change reports events 0: nothing is posted, and the loop goes back to the
            // stop word.
            if (events & EV_RXCHAR) {
                // Only the time is noted; the data stay for the GUI thread.
                const Clock::time_point at = block->ClockNow ? block->ClockNow() : Clock::now();
                noteFirstByte(block, at.time_since_epoch().count());
                if (block->Window) {
                    // The event must come from new, as postEvent takes ownership of it. The count
                    // follows the post, so the owner may handle an event before Notified includes
                    // it.
                    QCoreApplication::postEvent(block->Window, new CommNotifyEvent());
                    block->Notified.fetch_add(1);
                }
            }
        }
    }
    // The last access to the block.
    block->Watching.store(0);
    block->ThreadDone.store(1);
    return result;
}

// Asks for the stop first and then sets the mask to 0, which wakes the watcher to see it. Events
// posted earlier may still reach the owner after this returns.
bool Serial::DisableEvents()
{
    if (!m_eventsEnabled)
        return true;
    WatchBlock& b = *m_watchBlock;
    b.StopRequested.store(1);
    if (!comm::SetCommMask(m_portHandle, b.CommMask, b.WakeFd, 0)) {
        // Only a watcher that is still running needs the release; one that
        // ended by itself (the line went away) is done already.
        if (b.ThreadDone.load() == 0) {
            fail("SetCommMask failed in DisableEvents.");
            return false;
        }
    }
    // The calling thread spins here until the watcher's last store, so a message hook that waited
    // for this thread would keep the loop from ending.
    while (b.ThreadDone.load() == 0)
        std::this_thread::yield();
    joinWatcher();
    m_eventsEnabled = false;
    return true;
}

// Destroying a joinable std::thread or assigning over it calls std::terminate, so the destructor
// and EnableEvents both come through here first.
void Serial::joinWatcher()
{
    if (m_watcher.joinable())
        m_watcher.join();
}

// ---- transfers ------------------------------------------------------------

QByteArray Serial::Read(quint32 count)
{
    if (count == 0)
        return {};
    QByteArray buffer(static_cast<qsizetype>(count), '\0');
    quint32 done = 0;
    switch (comm::ReadFile(m_portHandle, buffer.data(), count, *m_portTimeouts, done)) {
    case comm::Io::Done: break;
    case comm::Io::FailedPending: {
        // The failure is kept before ClearCommError runs, since that call may set errno anew.
        fail("ReadFile failed in Serial:ReadCommBlock(1).");
        quint32 ignored;
        comm::ClearCommError(m_portHandle, ignored);
        return {};
    }
    case comm::Io::FailedAtOnce: {
        done = 0;
        fail("ReadFile failed in Serial:ReadCommBlock(2).");
        quint32 ignored;
        comm::ClearCommError(m_portHandle, ignored);
        break;
    }
    }
    // A time-out without a byte gives the same empty array as a failure. The last error does not
    // tell them apart, because a success does not clear it.
    if (done == 0)
        return {};
    buffer.truncate(static_cast<qsizetype>(done));
    // Read(10) that gets 4 bytes returns those 4 and shows the message; a single-byte Read that
    // got its byte does not come to it.
    if (done < count)
        showMessage(QStringLiteral("Not all bytes requested returned."), QStringLiteral("ReadTest"));
    return buffer;
}

quint32 Serial::Write(const QByteArray& data)
{
    quint32 written = 0;
    const auto length = static_cast<quint32>(data.size());
    if (comm::WriteFile(m_portHandle, data.constData(), length, *m_portTimeouts, writeWaitMs, written) ==
        comm::Io::FailedAtOnce) {
        fail("WriteFile failed in Serial:Write.");
        return 0;
    }
    // Of 10 bytes with 6 written the result is 6 and an error is kept, so the caller has to
    // compare the count with the length.
    if (written != length)
        fail("Error writing to device."); // ETIMEDOUT when time ran out
    return written;
}

bool Serial::Flush()
{
    if (comm::PurgeComm(m_portHandle))
        return true;
    fail("PurgeComm failed.");
    return false;
}

bool Serial::GetProtocol()
{
    // A closed port gives false without noting an error, here and in the next three methods, so
    // ErrorDesc still tells of an earlier failure.
    if (m_portHandle < 0)
        return false;
    if (comm::GetCommState(m_portHandle, *m_lineSettings))
        return true;
    fail("GetCommState failed in GetProtocol.");
    return false;
}

bool Serial::SetProtocol()
{
    if (m_portHandle < 0)
        return false;
    if (comm::SetCommState(m_portHandle, *m_lineSettings))
        return true;
    fail("SetCommState failed in SetProtocol.");
    return false;
}

// Replaces the values set through the properties with those in force; changes not yet given to
// SetTimeOut are lost.
bool Serial::GetTimeOut()
{
    if (m_portHandle < 0)
        return false;
    if (!comm::IsCommDevice(m_portHandle)) {
        fail("GetCommTimeouts failed in GetTimeOut.");
        return false;
    }
    *m_timeouts = *m_portTimeouts;
    return true;
}

// Puts the property values in force: ReadTimeoutConstant(200) has no effect on Read until this has
// succeeded.
bool Serial::SetTimeOut()
{
    if (m_portHandle < 0)
        return false;
    if (!comm::IsCommDevice(m_portHandle)) {
        fail("SetCommTimeouts failed in SetTimeOut.");
        return false;
    }
    *m_portTimeouts = *m_timeouts;
    return true;
}

// 0 stands for an empty queue, a closed port and a failed query alike, and the failure is not kept
// as the last error.
quint32 Serial::ReceiverPending()
{
    if (m_portHandle < 0)
        return 0;
    quint32 inQueue = 0;
    if (!comm::ClearCommError(m_portHandle, inQueue))
        return 0;
    return inQueue;
}

// ---- properties -----------------------------------------------------------

quint32 Serial::Baud() const { return m_lineSettings->BaudRate; }

quint32 Serial::Baud(quint32 value)
{
    // A rate outside the list changes nothing: with 9600 held, Baud(57600) returns 9600. Callers
    // see a refusal by comparing the result with what they asked for.
    for (quint32 accepted : acceptedBauds) {
        if (value == accepted)
            m_lineSettings->BaudRate = value;
    }
    return m_lineSettings->BaudRate;
}

quint32 Serial::Parity() const { return m_lineSettings->Parity; }

quint32 Serial::Parity(quint32 value)
{
    // Checked before the cast to eight bits, which would turn 256 into a valid 0.
    if (value <= 4)
        m_lineSettings->Parity = static_cast<quint8>(value);
    return m_lineSettings->Parity;
}

quint32 Serial::ByteSize() const { return m_lineSettings->ByteSize; }

quint32 Serial::ByteSize(quint32 value)
{
    if (value == 7 || value == 8)
        m_lineSettings->ByteSize = static_cast<quint8>(value);
    return m_lineSettings->ByteSize;
}

quint32 Serial::StopBits() const { return m_lineSettings->StopBits; }

quint32 Serial::StopBits(quint32 value)
{
    if (value <= 2)
        m_lineSettings->StopBits = static_cast<quint8>(value);
    return m_lineSettings->StopBits;
}

// The time-out setters take any value unchecked, MAXDWORD included.
quint32 Serial::ReadIntervalTimeout() const { return m_timeouts->ReadIntervalTimeout; }
quint32 Serial::ReadIntervalTimeout(quint32 ms) { return m_timeouts->ReadIntervalTimeout = ms; }
quint32 Serial::ReadTimeoutMultiplier() const { return m_timeouts->ReadTotalTimeoutMultiplier; }
quint32 Serial::ReadTimeoutMultiplier(quint32 ms) { return m_timeouts->ReadTotalTimeoutMultiplier = ms; }
quint32 Serial::ReadTimeoutConstant() const { return m_timeouts->ReadTotalTimeoutConstant; }
quint32 Serial::ReadTimeoutConstant(quint32 ms) { return m_timeouts->ReadTotalTimeoutConstant = ms; }
quint32 Serial::WriteTimeoutMultiplier() const { return m_timeouts->WriteTotalTimeoutMultiplier; }
quint32 Serial::WriteTimeoutMultiplier(quint32 ms) { return m_timeouts->WriteTotalTimeoutMultiplier = ms; }
quint32 Serial::WriteTimeoutConstant() const { return m_timeouts->WriteTotalTimeoutConstant; }
quint32 Serial::WriteTimeoutConstant(quint32 ms) { return m_timeouts->WriteTotalTimeoutConstant = ms; }

} // namespace scale
