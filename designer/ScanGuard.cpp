#include "designer/ScanGuard.h"

#include "ui/DialogKeyGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QWidget>
#include <QWindow>

namespace designer {

namespace {

// The value a control edits (its user property: a line's text, a spin
// box's value, a list's choice), to be put back after a burst.
QVariant valueOf(const QWidget* w)
{
    if (!w)
        return {};
    const QMetaProperty p = w->metaObject()->userProperty();
    return p.isValid() ? p.read(w) : QVariant();
}

} // namespace

ScanGuard::ScanGuard(QWidget* window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

const QString& ScanGuard::message()
{
    static const QString text = QStringLiteral("Scan im Designer – bitte im Etikettendruck scannen");
    return text;
}

bool ScanGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Every key from the window system comes to its window first; a key
    // handed to a control directly has no time of its own and is left alone.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->timestamp() == 0 || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
        key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
        return false;
    // The designer's window and the dialogs it owns.
    const QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == watched)
            top = w;
    if (!top || (top != m_window && (!top->parentWidget() || top->parentWidget()->window() != m_window)))
        return false;

    const quint64 time = key->timestamp();
    const bool close = m_lastKeyTime && quint32(time - *m_lastKeyTime) <= quint32(ui::DialogKeyGuard::kBurstGapMs);
    m_lastKeyTime = time;
    if (!close) {
        m_runKeys = 1;
        m_runIsBurst = false;
        m_runTarget = QApplication::focusWidget();
        m_runValue = valueOf(m_runTarget);
        return false;
    }
    ++m_runKeys;
    if (m_runKeys < ui::DialogKeyGuard::kBurstKeys && !m_runIsBurst)
        return false;
    if (!m_runIsBurst) {
        m_runIsBurst = true;
        // What the burst's first keys typed goes again.
        if (m_runTarget) {
            const QMetaProperty p = m_runTarget->metaObject()->userProperty();
            if (p.isValid() && m_runValue.isValid())
                p.write(m_runTarget, m_runValue);
        }
        emit scanDropped();
    }
    return true;
}

} // namespace designer
