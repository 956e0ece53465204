/*
 * Looks up a command by name through Qt's meta-object system and calls it on the first of window
 * and owner that has it, leaving null receivers to has().
 */
#include "resources/CommandRouter.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

namespace resources {

bool CommandRouter::has(const QObject* receiver, const QString& event)
{
    if (!receiver || event.isEmpty())
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature((event + QStringLiteral("()")).toLatin1());
    const QMetaObject* meta = receiver->metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    const QMetaMethod m = meta->method(index);
    // The index may also belong to a signal, which must not count as an operation.
    return m.methodType() == QMetaMethod::Slot || m.methodType() == QMetaMethod::Method;
}

QObject* CommandRouter::dispatch(QObject* window, QObject* owner, const QString& event)
{
    for (QObject* target : {window, owner}) {
        if (has(target, event)) {
            // The direct call has finished when dispatch() returns.
            QMetaObject::invokeMethod(target, event.toLatin1().constData(), Qt::DirectConnection);
            return target;
        }
    }
    return nullptr;
}

} // namespace resources
