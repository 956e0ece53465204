/*
 * Reads a menu from its JSON resource into a tree of MenuItem values and finds items in it by
 * number. load() registers the resources, parses the file and lets itemsOf() build the tree, which
 * item() then searches.
 */
#include "resources/MenuTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

static void initEtkMenus() { Q_INIT_RESOURCE(resources); }

namespace resources {

namespace {

// Recurses into "items"; a missing key gives an empty array and ends the descent, and a missing id
// becomes 0.
QList<MenuItem> itemsOf(const QJsonArray& array)
{
    QList<MenuItem> out;
    for (const auto& v : array) {
        const QJsonObject o = v.toObject();
        MenuItem item;
        item.id = o.value(QLatin1String("id")).toInt();
        item.text = o.value(QLatin1String("text")).toString();
        item.event = o.value(QLatin1String("event")).toString();
        item.items = itemsOf(o.value(QLatin1String("items")).toArray());
        out << item;
    }
    return out;
}

// Depth first, a parent before its children, so the first of duplicate numbers wins. The pointer
// refers into the list and lasts no longer than it.
const MenuItem* find(const QList<MenuItem>& items, int id)
{
    for (const auto& i : items) {
        if (i.id == id)
            return &i;
        if (const MenuItem* sub = find(i.items, id))
            return sub;
    }
    return nullptr;
}

} // namespace

MenuTemplate MenuTemplate::load(const QString& name)
{
    initEtkMenus();
    MenuTemplate t;
    QFile f(QStringLiteral(":/menus/%1.json").arg(name));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("menu %s is missing from the resources", qPrintable(name));
        return t;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) {
        qWarning("menu %s does not parse", qPrintable(name));
        return t;
    }
    t.m_name = doc.object().value(QLatin1String("name")).toString();
    t.m_items = itemsOf(doc.object().value(QLatin1String("items")).toArray());
    // Set last, so both failures above return an invalid template.
    t.m_valid = true;
    return t;
}

const MenuItem* MenuTemplate::item(int id) const { return find(m_items, id); }

} // namespace resources
