/*
 * Lets the user choose the COM port, a wait setting and the scale type, each kept in field CCC of
 * its own table. The constructor builds the controls from a dialog template and then checks the
 * buttons that match the stored values. PushButton1 writes the selections back through store;
 * PushButton2 closes the dialog without writing.
 */
#include "settings/EinstellOpen.h"

#include "resources/DialogTemplate.h"
#include "tables/DBServer.h"
#include "ui/ErrorReport.h"

#include <QPushButton>
#include <QRadioButton>

namespace settings {

namespace {

// What EINST.CCC holds for COM 1 to COM 7: COM 1 is the blank, never "1".
const char* const kComValues[] = {" ", "2", "3", "4", "5", "6", "7"};

// The first checked button of a box, -1 when none is.
int firstChecked(const QList<QRadioButton*>& buttons)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

} // namespace

EinstellOpen::EinstellOpen(QWidget* owner, const QString& workDir) : QDialog(owner), m_dir(workDir)
{
    setObjectName(QStringLiteral("EinstellOpen"));
    const auto t = resources::DialogTemplate::load(QStringLiteral("EinstellOpen"));
    t.applyTo(this);
    const auto c = t.create(this);
    m_ok = qobject_cast<QPushButton*>(c.value(100));
    m_cancel = qobject_cast<QPushButton*>(c.value(101));
    // The order of the ids matters: a button's position in m_com is its index into kComValues, so
    // 113, at position 3, stands for "4". The template must supply every id as a radio button,
    // since the lists are used without null checks.
    for (int id : {102, 103, 104, 113, 114, 115, 116})
        m_com << qobject_cast<QRadioButton*>(c.value(id));
    for (int id : {106, 107, 108})
        m_wait << qobject_cast<QRadioButton*>(c.value(id));
    for (int id : {110, 111})
        m_scale << qobject_cast<QRadioButton*>(c.value(id));
    connect(m_ok, &QPushButton::clicked, this, &EinstellOpen::PushButton1);
    connect(m_cancel, &QPushButton::clicked, this, &EinstellOpen::PushButton2);
    setWindowTitle(QStringLiteral("Einstellungen"));
    // Runs last because it checks buttons in the lists filled above.
    PostInit();
}

QString EinstellOpen::path(const QString& table) const { return m_dir + QLatin1Char('/') + table; }

void EinstellOpen::PostInit()
{
    // Each table has its own guard, so a failure in one still lets the other boxes be preset.
    ui::ErrorReport::guard([this] {
        tables::DBServer einst(path(QStringLiteral("EINST.DBF")));
        const QString com = einst.FieldGet(QStringLiteral("CCC")).toString();
        einst.Close();
        for (int i = 0; i < m_com.size(); ++i) {
            // Only the start of the field is compared, so anything stored after the first
            // character does not matter. A value that matches no entry leaves the box without a
            // selection.
            if (com.startsWith(QLatin1String(kComValues[i]))) {
                m_com[i]->setChecked(true);
                break;
            }
        }
    }, this);
    ui::ErrorReport::guard([this] {
        tables::DBServer einst2(path(QStringLiteral("EINST2.DBF")));
        const qint64 wait = einst2.FieldGet(QStringLiteral("CCC")).toLongLong();
        einst2.Close();
        // The range check protects the list index. A value that is no number converts to 0 and so
        // selects nothing.
        if (wait >= 1 && wait <= 3)
            m_wait[wait - 1]->setChecked(true);
    }, this);
    ui::ErrorReport::guard([this] {
        tables::DBServer einst3(path(QStringLiteral("EINST3.DBF")));
        const qint64 type = einst3.FieldGet(QStringLiteral("CCC")).toLongLong();
        einst3.Close();
        if (type >= 1 && type <= 2)
            m_scale[type - 1]->setChecked(true);
    }, this);
}

void EinstellOpen::store(const QString& table, const QVariant& value)
{
    // Each table by itself: one that fails leaves the others to be stored.
    ui::ErrorReport::guard([&] {
        tables::DBServer t(path(table));
        // A table without a record stands for the default; the choice
        // becomes its record.
        if (t.Eof())
            t.Append();
        t.FieldPut(QStringLiteral("CCC"), value);
        t.Close();
    }, this);
}

void EinstellOpen::PushButton1()
{
    // A box without a selection leaves its table as it is.
    const int com = firstChecked(m_com);
    const int wait = firstChecked(m_wait);
    const int type = firstChecked(m_scale);
    if (com >= 0)
        store(QStringLiteral("EINST.DBF"), QString::fromLatin1(kComValues[com]));
    // Stored counting from one, the reverse of the wait - 1 in PostInit: the second button, index
    // 1, is stored as 2.
    if (wait >= 0)
        store(QStringLiteral("EINST2.DBF"), qint64(wait + 1));
    // The number stored is the scale type itself: button 110 gives 1, the new scale, and 111 gives
    // 2, the old one.
    if (type >= 0)
        store(QStringLiteral("EINST3.DBF"), qint64(type + 1));
    accept();
}

void EinstellOpen::PushButton2() { reject(); }

} // namespace settings
