#pragma once

#include <QString>

class QObject;

namespace resources {

// Menu and toolbar commands travel by their event name: the operation of that
// name on the main window when it has one, otherwise on its owner, the shell.
// Operations are found at run time among the invokable methods (slots) of the
// receiver, taking no arguments.
class CommandRouter {
public:
    // True when the receiver has an invokable operation of that name.
    static bool has(const QObject* receiver, const QString& event);
    // Runs the command on window, else on owner. Returns the object that ran
    // it, or nullptr when neither has the operation (or both are gone).
    static QObject* dispatch(QObject* window, QObject* owner, const QString& event);
};

} // namespace resources
