#include "ui/DialogKeyGuard.h"

#include "ui/KeyTime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace ui {

namespace {

QList<DialogKeyGuard*> g_installed; // oldest first
DialogKeyGuard::Clock g_clock;

qint64 now()
{
    if (g_clock)
        return g_clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Characters a text control takes (a line, a date): they type, they answer nothing.
bool typesText(const QKeyEvent* key, const QWidget* focus)
{
    if (!focus || !focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    if (key->text().isEmpty() || (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    for (QChar c : key->text())
        if (!c.isPrint())
            return false;
    return true;
}

// The control whose value a key changes: the focus widget, or the widget
// it stands in for (a date field's inner line).
QWidget* valueHolder(QWidget* focus)
{
    QWidget* w = focus;
    while (w && w->parentWidget() && !w->isWindow() && w->parentWidget()->focusProxy() == w)
        w = w->parentWidget();
    return w;
}

} // namespace

DialogKeyGuard::DialogKeyGuard(QObject* parent) : QObject(parent)
{
    g_installed.append(this);
    qApp->installEventFilter(this);
}

DialogKeyGuard::~DialogKeyGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
    g_installed.removeAll(this);
}

DialogKeyGuard* DialogKeyGuard::current() { return g_installed.isEmpty() ? nullptr : g_installed.last(); }

void DialogKeyGuard::setClock(Clock clock) { g_clock = std::move(clock); }

QList<DialogKeyGuard::DroppedScan> DialogKeyGuard::takeDropped()
{
    QList<DroppedScan> taken;
    taken.swap(m_dropped);
    // A burst still under way goes on in a record of its own.
    if (m_runIsBurst) {
        m_runIsBurst = false;
        m_runKeys = 0;
    }
    return taken;
}

QWidget* DialogKeyGuard::guardedWindow(QObject* watched) const
{
    QWidget* window = nullptr;
    if (auto* win = qobject_cast<QWindow*>(watched)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == win) {
                window = top;
                break;
            }
    } else if (auto* w = qobject_cast<QWidget*>(watched)) {
        window = w->window();
    }
    return window && window->isModal() && window->isVisible() ? window : nullptr;
}

bool DialogKeyGuard::settling(QWidget* window) const
{
    const auto it = m_shownAt.constFind(window);
    return it != m_shownAt.constEnd() && now() - *it < kSettleMs;
}

void DialogKeyGuard::takeBackBurstStart()
{
    if (!m_runTarget || !m_runTargetValue.isValid())
        return;
    const QMetaProperty value = m_runTarget->metaObject()->userProperty();
    if (value.isValid() && value.isWritable())
        value.write(m_runTarget, m_runTargetValue);
}

bool DialogKeyGuard::keyAtWindow(QWidget* window, QKeyEvent* key)
{
    if (isModifierOnly(key))
        return false;
    const quint64 time = key->timestamp();
    const bool preceded = time != 0 && m_lastKeyTime && qAbs(keyTimeDifference(time, *m_lastKeyTime)) <= kBurstGapMs;
    if (time != 0)
        m_lastKeyTime = time;

    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != window)
        focus = nullptr;
    if (!preceded || m_runKeys == 0) {
        // A new run of keys: remember what its first key may change.
        m_runKeys = 0;
        m_runIsBurst = false;
        m_runText.clear();
        m_runTarget = valueHolder(focus);
        m_runTargetValue = QVariant();
        if (m_runTarget) {
            const QMetaProperty value = m_runTarget->metaObject()->userProperty();
            if (value.isValid())
                m_runTargetValue = value.read(m_runTarget);
        }
    }
    ++m_runKeys;
    const bool enter = isEnter(key);
    for (QChar c : key->text())
        if (c.isPrint())
            m_runText += c;

    if (!m_runIsBurst && time != 0 && m_runKeys >= kBurstKeys) {
        // A scanner: take back what its first keys typed, drop the rest.
        m_runIsBurst = true;
        takeBackBurstStart();
        m_dropped.append({m_runText, window->objectName()});
        emit dropped();
    } else if (m_runIsBurst && !m_dropped.isEmpty()) {
        m_dropped.last().text = m_runText;
    }
    const bool burst = m_runIsBurst;
    if (enter || time == 0)
        m_runKeys = 0; // the Enter ends the run; the next key starts one
    if (burst)
        return true;
    if (settling(window))
        return true;
    // Only a key that no other key came just before may answer.
    return preceded && !typesText(key, focus);
}

bool DialogKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && w->isModal())
            m_shownAt.insert(w, now());
        break;
    case QEvent::Hide:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
            m_shownAt.remove(w);
        break;
    case QEvent::ShortcutOverride: {
        // No shortcut either for a key that will be dropped.
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = guardedWindow(watched);
        if (!window || isModifierOnly(key))
            break;
        const quint64 time = key->timestamp();
        const bool preceded =
            time != 0 && m_lastKeyTime && qAbs(keyTimeDifference(time, *m_lastKeyTime)) <= kBurstGapMs;
        if (settling(window) || preceded) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (qobject_cast<QWindow*>(watched)) {
            // Every key from the window system comes to its window first.
            if (QWidget* window = guardedWindow(watched))
                return keyAtWindow(window, key);
        } else if (key->timestamp() == 0) {
            // A key handed to a control directly has no time of its own:
            // only the settle time holds for it.
            if (QWidget* window = guardedWindow(watched); window && settling(window) && !isModifierOnly(key))
                return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

} // namespace ui
