/*
 * Builds the weekday dialog from its template and preselects the day after today. The constructor
 * runs Init, which fills the list and ends in PostInit, where the clock is asked once. A choice
 * leaves the dialog only through PushButton1, which stores it before accepting, so it is readable
 * once the dialog has returned.
 */
#include "workstation/TagOpen.h"

#include "resources/DialogTemplate.h"
#include "ui/ControlBinder.h"
#include "workstation/Liefertag.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace workstation {

TagOpen::TagOpen(QWidget* owner, Today today)
    : QDialog(owner), m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
{
    Init();
}

QStringList TagOpen::TagEin()
{
    return {QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
            QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
            QStringLiteral("Sonntag")};
}

void TagOpen::Init()
{
    setObjectName(QStringLiteral("TagOpen"));
    const auto t = resources::DialogTemplate::load(QStringLiteral("TagOpen"));
    t.applyTo(this);
    const ui::ControlBinder controls(t.create(this), QStringLiteral("TagOpen"));
    m_text1 = controls.take<QLabel>(100);
    m_weiter = controls.take<QPushButton>(101);
    m_combo = controls.take<QComboBox>(102);
    m_text2 = controls.take<QLabel>(103);
    // Emptied first so that a combo index equals the TagEin index, which PostInit relies on.
    m_combo->clear();
    m_combo->addItems(TagEin());
    m_combo->setEditable(false);
    m_weiter->setDefault(true);
    connect(m_weiter, &QPushButton::clicked, this, &TagOpen::PushButton1);
    setWindowTitle(QStringLiteral("Wochentag"));
    PostInit();
}

// Saturday, 6, gives entry 6, Sonntag; Sunday gives 7 % 7 = 0, Montag.
QString TagOpen::proposal(const QDate& today)
{
    // Qt counts Monday 1 to Sunday 7; the list starts with Montag, so the
    // following day is the entry at today's number modulo 7.
    return TagEin().at(today.dayOfWeek() % 7);
}

void TagOpen::PostInit()
{
    m_combo->setCurrentIndex(int(TagEin().indexOf(proposal(m_today()))));
    m_combo->setFocus();
}

void TagOpen::PushButton1()
{
    // With nothing selected the index is -1, and the weekday becomes empty.
    setLiefertag(m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString());
    accept();
}

void TagOpen::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on a plain Escape, so it is consumed here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace workstation
