/*
 * Builds the menu bar from the menu resource and sends the event name of a chosen item to
 * CommandRouter::dispatch. Init() stores each item's number as its action's data, which action()
 * searches, while send() bypasses the actions and looks the event up in the template.
 */
#include "resources/GSMENU.h"

#include "resources/CommandRouter.h"
#include "resources/MenuTemplate.h"

#include <QAction>
#include <QMenu>

namespace resources {

GSMENU::GSMENU(QObject* window, QObject* owner, QWidget* parent) : QMenuBar(parent), m_window(window), m_owner(owner)
{
    setObjectName(QStringLiteral("GSMENU"));
    Init();
}

void GSMENU::Init()
{
    // Without this a second Init() would append all menus again.
    clear();
    const resources::MenuTemplate menu = resources::MenuTemplate::load(QStringLiteral("GSMENU"));
    for (const auto& top : menu.items()) {
        QMenu* drop = addMenu(top.text);
        drop->menuAction()->setData(top.id);
        drop->menuAction()->setProperty("eventName", top.event);
        for (const auto& item : top.items) {
            QAction* a = drop->addAction(item.text);
            a->setData(item.id);
            a->setProperty("eventName", item.event);
            // Copied for the lambda, because the template dies with Init().
            const QString event = item.event;
            connect(a, &QAction::triggered, this, [this, event] { CommandRouter::dispatch(m_window, m_owner, event); });
        }
    }
}

QAction* GSMENU::action(int id) const
{
    for (QAction* top : actions()) {
        if (top->data().toInt() == id)
            return top;
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->data().toInt() == id)
                    return a;
    }
    return nullptr;
}

// The template is loaded on the first call and then kept; an unknown number makes send() dispatch
// an empty event name.
QString GSMENU::eventName(int id)
{
    static const resources::MenuTemplate menu = resources::MenuTemplate::load(QStringLiteral("GSMENU"));
    const resources::MenuItem* item = menu.item(id);
    return item ? item->event : QString();
}

void GSMENU::send(int id) { CommandRouter::dispatch(m_window, m_owner, eventName(id)); }

} // namespace resources
