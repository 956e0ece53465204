#pragma once

#include <QEvent>

namespace scale {

// Our WM_COMMNOTIFY (0x0044): posted by the serial port's watcher thread to
// the owner object with QCoreApplication::postEvent, once per wait that
// reported a received character; handled on the owner's (GUI) thread.
class CommNotifyEvent : public QEvent {
public:
    static constexpr QEvent::Type CommNotify = static_cast<QEvent::Type>(QEvent::User + 0x0044);
    CommNotifyEvent() : QEvent(CommNotify) {}
};

} // namespace scale
