#pragma once

#include <QList>
#include <QString>

namespace resources {

// One menu item of a menu resource: its number, text and event name (the
// name of the operation it triggers). Drop-down menus hold their items.
struct MenuItem {
    int id = 0;
    QString text;
    QString event;
    QList<MenuItem> items;
};

// A menu kept as data in the resources (":/menus/NAME.json").
class MenuTemplate {
public:
    static MenuTemplate load(const QString& name);

    bool isValid() const { return m_valid; }
    const QString& name() const { return m_name; }
    const QList<MenuItem>& items() const { return m_items; } // the menu bar's entries
    // The item of that number anywhere in the menu, or nullptr.
    const MenuItem* item(int id) const;

private:
    bool m_valid = false;
    QString m_name;
    QList<MenuItem> m_items;
};

} // namespace resources
