#include "workstation/EntryGuard.h"

#include "ui/KeyTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace workstation {

namespace {

// How many cycles and how many key times are remembered.
constexpr int kSpansKept = 4;
constexpr int kOffsetsKept = 32;

using ui::isEnter;
using ui::isModifierOnly;

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

EntryGuard::EntryGuard(QWidget* window, QLineEdit* entry)
    : QObject(window), m_window(window), m_entry(entry), m_clock(steadyMilliseconds)
{
    qApp->installEventFilter(this);
}

EntryGuard::~EntryGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void EntryGuard::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyMilliseconds);
    // Offsets measured against another clock mean nothing now.
    m_offsets.clear();
    m_spans.clear();
    m_lastRawTime.reset();
}

qint64 EntryGuard::now() const { return m_clock(); }

qint64 EntryGuard::unwrap(quint64 timestamp)
{
    if (m_lastRawTime)
        m_lastTime += ui::keyTimeDifference(timestamp, *m_lastRawTime);
    else
        m_lastTime = qint64(quint32(timestamp));
    m_lastRawTime = quint32(timestamp);
    return m_lastTime;
}

void EntryGuard::noteEventTime(qint64 time)
{
    m_offsets.append(now() - time);
    if (m_offsets.size() > kOffsetsKept)
        m_offsets.removeFirst();
}

std::optional<qint64> EntryGuard::eventClockNow() const
{
    if (m_offsets.isEmpty())
        return std::nullopt;
    // The quickest delivery seen is the closest to the true offset.
    return now() - *std::min_element(m_offsets.begin(), m_offsets.end());
}

void EntryGuard::begin()
{
    m_running = true;
    // Started by an Enter: the cycle begins with that key. Otherwise (a
    // click) with the event clock's estimated present.
    m_cycleStart = m_enterTime ? m_enterTime : eventClockNow();
    m_enterTime.reset();
}

void EntryGuard::end()
{
    m_running = false;
    const std::optional<qint64> finish = eventClockNow();
    if (m_cycleStart && finish) {
        m_spans.append({*m_cycleStart, std::max(*finish, *m_cycleStart)});
        if (m_spans.size() > kSpansKept)
            m_spans.removeFirst();
    }
    m_cycleStart.reset();
    focusEntry();
    if (m_closeHeld && m_window) {
        m_closeHeld = false;
        QTimer::singleShot(0, m_window->window(), &QWidget::close);
    }
}

void EntryGuard::focusEntry()
{
    if (!m_entry)
        return;
    m_entry->setFocus(Qt::OtherFocusReason);
    // Activation may hand the focus around once more after this; the entry
    // takes it back when the loop turns.
    QTimer::singleShot(0, m_entry, [entry = m_entry] {
        if (entry && QApplication::focusWidget() != entry && entry->window()->isActiveWindow())
            entry->setFocus(Qt::OtherFocusReason);
    });
}

bool EntryGuard::inFrame(QObject* object) const
{
    if (!m_window || !object)
        return false;
    QWidget* frame = m_window->window();
    if (auto* w = qobject_cast<QWidget*>(object))
        return w->window() == frame;
    if (auto* win = qobject_cast<QWindow*>(object))
        return win == frame->windowHandle();
    return false;
}

bool EntryGuard::isUserInput(QEvent::Type type) const
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

bool EntryGuard::filterWhileRunning(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && m_window && (watched == m_window || watched == m_window->window())) {
        // Closing under a running cycle would pull the window away beneath it.
        event->ignore();
        m_closeHeld = true;
        return true;
    }
    if (!isUserInput(event->type()))
        return false;
    // A box the cycle itself opened (the run-time error report) must be
    // answerable.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == modal)
            return false;
        if (auto* win = qobject_cast<QWindow*>(watched); win && win == modal->windowHandle())
            return false;
    }
    if (event->type() == QEvent::ShortcutOverride)
        event->accept(); // no shortcut either: the key is the entry's, and dropped
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isModifierOnly(key))
            dropKey(key);
    }
    return true;
}

void EntryGuard::dropKey(const QKeyEvent* key)
{
    if (!m_dropping) {
        m_dropping = true;
        m_droppedText.clear();
        emit discarded();
    }
    if (!isEnter(key)) {
        m_droppedText += key->text();
        return;
    }
    m_dropping = false;
    emit scanDiscarded(m_droppedText);
}

bool EntryGuard::filterEntryKey(QKeyEvent* key)
{
    if (isModifierOnly(key))
        return false;
    const bool timed = key->timestamp() != 0;
    const qint64 time = timed ? unwrap(key->timestamp()) : 0;
    if (timed)
        noteEventTime(time);

    if (m_dropping) {
        dropKey(key);
        return true;
    }
    if (timed) {
        for (const Span& span : m_spans) {
            if (time >= span.start && time <= span.end) {
                dropKey(key);
                return true;
            }
        }
    }
    // Alt and Ctrl keys are meant for menus and shortcuts, never for the
    // number; Tab and Shift+Tab would move the keyboard away from it.
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return true;
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return true;
    if (isEnter(key))
        m_enterTime = timed ? std::optional<qint64>(time) : eventClockNow();
    return false;
}

bool EntryGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (m_running && filterWhileRunning(watched, event))
        return true;

    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_entry && watched == m_entry)
            return filterEntryKey(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::ShortcutOverride:
        // Tab must not reach the focus chain through a shortcut either.
        if (m_entry && watched == m_entry) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                event->accept();
        }
        break;
    case QEvent::FocusIn:
        // Some other control of the frame took the keyboard: give it back.
        if (m_entry && watched != m_entry && qobject_cast<QWidget*>(watched) && inFrame(watched) &&
            !static_cast<QWidget*>(watched)->isWindow())
            QTimer::singleShot(0, this, [this] {
                if (m_entry && QApplication::focusWidget() != m_entry && inFrame(QApplication::focusWidget()))
                    m_entry->setFocus(Qt::OtherFocusReason);
            });
        break;
    case QEvent::MouseButtonRelease:
        if (inFrame(watched) && qobject_cast<QWidget*>(watched))
            focusEntry();
        break;
    case QEvent::WindowActivate:
        if (m_window && watched == m_window->window())
            focusEntry();
        break;
    default: break;
    }
    return false;
}

} // namespace workstation
