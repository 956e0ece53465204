#include "SerialMessageHook.h"

#include "MessageBox.h"
#include "Serial.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void SerialMessageHook::install()
{
    Serial::setMessageHook([](const QString& text, const QString& caption) {
        auto show = [text, caption] { MessageBox::information(nullptr, caption, text); };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    });
}
