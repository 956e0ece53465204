/*
 * Turns one radio button choice in each of three boxes into stored station settings. The
 * constructor collects the buttons into lists whose positions carry the meaning: port and wait
 * time follow from the index, while the scale type is looked up in a parallel list of numbers.
 * PostInit maps stored values to positions and PushButton1 maps positions back, so both must
 * change together with the order of the lists.
 */
#include "workstation/EinstellOpen.h"

#include "resources/DialogTemplate.h"
#include "settings/StationSettings.h"
#include "ui/ControlBinder.h"
#include "ui/ErrorReport.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace workstation {

namespace {

// The first checked button of a box, -1 when none is.
int firstChecked(const QList<QRadioButton*>& buttons)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

} // namespace

EinstellOpen::EinstellOpen(QWidget* owner, const QString& workDir, const QList<scale::ScaleType>& scaleTypes)
    : QDialog(owner), m_dir(workDir)
{
    setObjectName(QStringLiteral("EinstellOpen"));
    const auto t = resources::DialogTemplate::load(QStringLiteral("EinstellOpen"));
    t.applyTo(this);
    const ui::ControlBinder c(t.create(this), QStringLiteral("EinstellOpen"));
    m_ok = c.take<QPushButton>(100);
    m_cancel = c.take<QPushButton>(101);
    // The order counts, not the ids: the position in this list is the stored port value, so id 104
    // stands for 2 and id 113 for 3.
    for (int id : {102, 103, 104, 113, 114, 115, 116})
        m_com << c.take<QRadioButton>(id);
    for (int id : {106, 107, 108})
        m_wait << c.take<QRadioButton>(id);

    // The scale types on the template's buttons, then below them.
    const QList<QRadioButton*> templateButtons = {c.take<QRadioButton>(110), c.take<QRadioButton>(111)};
    auto* scaleBox = c.take<QGroupBox>(112);
    const int row = templateButtons[1]->y() - templateButtons[0]->y();
    for (int i = 0; i < scaleTypes.size(); ++i) {
        QRadioButton* button = nullptr;
        if (i < templateButtons.size()) {
            button = templateButtons[i];
        } else {
            // Reached from the third type on, when m_scale already holds both template buttons; a
            // fourth type goes below the third's button.
            QRadioButton* last = m_scale.last();
            button = new QRadioButton(last->parentWidget());
            button->setFont(last->font());
            button->setGeometry(last->geometry().translated(0, row));
            // A QButtonGroup is exclusive among its members only, so the new button must join it
            // to be unchecked with the others.
            if (QButtonGroup* group = last->group())
                group->addButton(button);
            scaleBox->resize(scaleBox->width(), scaleBox->height() + row);
            const QSize grown = size() + QSize(0, row);
            // Equal minimum and maximum mean a fixed size, which resize() alone could not exceed.
            if (minimumSize() == maximumSize())
                setFixedSize(grown);
            else
                resize(grown);
        }
        button->setText(scaleTypes[i].dialogText);
        m_scale << button;
        m_scaleNumbers << scaleTypes[i].number;
    }
    // With one type this starts at 1 and hides the second button; with two or more it does
    // nothing.
    for (qsizetype i = scaleTypes.size(); i < templateButtons.size(); ++i)
        templateButtons[i]->hide();

    connect(m_ok, &QPushButton::clicked, this, &EinstellOpen::PushButton1);
    connect(m_cancel, &QPushButton::clicked, this, &EinstellOpen::PushButton2);
    setWindowTitle(QStringLiteral("Einstellungen"));
    PostInit();
}

void EinstellOpen::PostInit()
{
    const settings::StationSettings settings(m_dir);
    // Each table by itself: one that cannot be read leaves the others
    // preselected.
    ui::ErrorReport::guard(
        [&] {
            if (const int port = settings.port(); port >= 0)
                m_com[port]->setChecked(true);
        },
        this);
    ui::ErrorReport::guard(
        [&] {
            // Seconds count from 1, positions from 0: a stored 2 checks m_wait[1], and 0 or less
            // checks nothing.
            if (const int wait = settings.waitSeconds(); wait > 0)
                m_wait[wait - 1]->setChecked(true);
        },
        this);
    ui::ErrorReport::guard(
        [&] {
            // A stored number that no listed type has gives -1, and no button is checked here.
            if (const qsizetype i = m_scaleNumbers.indexOf(settings.scaleType()); i >= 0)
                m_scale[i]->setChecked(true);
        },
        this);
}

void EinstellOpen::PushButton1()
{
    // A box without a selection leaves its table as it is; each table is
    // stored by itself, so one that fails leaves the others to be stored.
    const settings::StationSettings settings(m_dir);
    const int com = firstChecked(m_com);
    const int wait = firstChecked(m_wait);
    const int type = firstChecked(m_scale);
    if (com >= 0)
        ui::ErrorReport::guard([&] { settings.setPort(com); }, this);
    if (wait >= 0)
        ui::ErrorReport::guard([&] { settings.setWaitSeconds(wait + 1); }, this);
    if (type >= 0)
        ui::ErrorReport::guard([&] { settings.setScaleType(m_scaleNumbers[type]); }, this);
    accept();
}

void EinstellOpen::PushButton2() { reject(); }

} // namespace workstation
