#pragma once

#include <QMenuBar>
#include <QPointer>

class QAction;

namespace resources {

// The program's one menu, built from the menu resource "GSMENU". Every item
// carries its number and event name; choosing it sends the event to the main
// window, or to the shell when the main window has no such operation.
class GSMENU : public QMenuBar {
    Q_OBJECT
public:
    // window: the main window the commands go to; owner: where they go when
    // the window lacks them.
    GSMENU(QObject* window, QObject* owner, QWidget* parent = nullptr);

    void Init();

    QAction* action(int id) const; // nullptr for an unknown number
    static QString eventName(int id); // event name of menu item id, empty if none
    // Sends the command of item id as if it were chosen (toolbar buttons).
    void send(int id);

private:
    QPointer<QObject> m_window;
    QPointer<QObject> m_owner;
};

} // namespace resources
