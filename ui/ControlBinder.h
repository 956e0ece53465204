#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

namespace ui {

// The controls a dialog template created (resources::DialogTemplate::create),
// handed to the window's fields by number. Each is checked: a number the
// template lacks, or a control of another class than the field holds, is a
// template that does not fit its window, and the program stops at once,
// naming both, rather than running on with a field that is null.
class ControlBinder {
public:
    ControlBinder(QHash<int, QWidget*> controls, QString window)
        : m_controls(std::move(controls)), m_window(std::move(window))
    {}

    template <typename T>
    T* take(int id) const
    {
        T* control = qobject_cast<T*>(m_controls.value(id));
        if (!control)
            missing(id, T::staticMetaObject.className());
        return control;
    }

private:
    [[noreturn]] void missing(int id, const char* type) const;

    QHash<int, QWidget*> m_controls;
    QString m_window;
};

} // namespace ui
