#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace workstation {

// Keeps the hidden entry field of the main window fit for the next scan.
//
// A scanner types the next branch number within milliseconds of the last
// Enter, while the label cycle still blocks the GUI thread; its keys wait in
// the queue and are delivered later (at the notice's one look at the queue,
// or after the cycle). Such a number must never become a label of its own,
// nor be glued to the next one. So, installed on the application:
//
// - While a cycle runs, no key, click or wheel reaches the main window's
//   frame, and a close request for it is held back until the cycle ends.
// - A key pressed while a cycle ran (its event time between the cycle's
//   start and end, whenever it is delivered) is dropped together with every
//   key after it up to and including the next Enter; discarded() tells at
//   the first key of each such scan, scanDiscarded() with its characters at
//   its Enter.
// - Keys with Alt or Ctrl never type into the entry field, and Tab and
//   Shift+Tab never take the keyboard away from it.
// - When the frame becomes active again, or is clicked anywhere, or some
//   other control of it takes the focus, the entry field gets the keyboard.
//
// Event times are in the clock of the window system, which the program
// cannot read; it is related to the program's own clock by the keys seen
// while no cycle runs (the smallest gap between an event's time and its
// delivery is taken as the offset between the two clocks). The window
// system counts its times in 32 bits, which start again at 0 every 49.7
// days; each time is read as a step from the one before (ui::KeyTime), so
// the guard's times run on across the wrap.
class EntryGuard : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // window: the main window (the frame it sits in is guarded with it);
    // entry: its hidden entry field.
    EntryGuard(QWidget* window, QLineEdit* entry);
    ~EntryGuard() override;

    // A test may put its own clock in place of the steady clock (empty:
    // the steady clock again).
    void setClock(Clock clock);

    // The label cycle begins (after its Enter was delivered) and ends.
    void begin();
    void end();
    bool running() const { return m_running; }

    // Puts the keyboard into the entry field (now when possible, and once
    // more when the event loop next turns).
    void focusEntry();

signals:
    // Keys of a scan are being dropped because it was typed during a cycle
    // (once per scan, at its first key).
    void discarded();
    // That scan is whole (its Enter came): what it typed, without the Enter.
    void scanDiscarded(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Span {
        qint64 start;
        qint64 end;
    }; // event times, inclusive

    bool inFrame(QObject* object) const;
    bool isUserInput(QEvent::Type type) const;
    bool filterWhileRunning(QObject* watched, QEvent* event);
    bool filterEntryKey(QKeyEvent* key);
    qint64 unwrap(quint64 timestamp);
    void noteEventTime(qint64 time);
    void dropKey(const QKeyEvent* key);
    std::optional<qint64> eventClockNow() const;
    qint64 now() const;

    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_entry;
    Clock m_clock;
    bool m_running = false;
    bool m_dropping = false; // inside a scan that is being discarded
    QString m_droppedText; // what that scan typed so far
    std::optional<quint32> m_lastRawTime; // the latest event time as the window system gave it
    qint64 m_lastTime = 0; // and as the guard counts it, on across the wrap
    bool m_closeHeld = false;
    std::optional<qint64> m_cycleStart;
    std::optional<qint64> m_enterTime; // the Enter just delivered, until a cycle takes it
    QList<Span> m_spans; // the latest cycles, newest last
    QList<qint64> m_offsets; // delivery time minus event time, latest keys
};

} // namespace workstation
