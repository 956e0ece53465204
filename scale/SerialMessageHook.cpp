/*
 * Hands the message texts that Serial reports to a message box, which always opens on the
 * application object's thread.
 */
#include "scale/SerialMessageHook.h"

#include "scale/Serial.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace scale {

void SerialMessageHook::install()
{
    Serial::setMessageHook([](const QString& text, const QString& caption) {
        auto show = [text, caption] { ui::MessageBox::information(nullptr, caption, text); };
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no thread to show the box on, so the text is
        // dropped.
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    });
}

} // namespace scale
