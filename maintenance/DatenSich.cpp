/*
 * Runs the modal dialog that imports the customer and branch tables. The constructor binds the
 * template's controls, then PostInit puts the remembered source into the entry field. PushButton2
 * hands the field's text through VCopy to DataImport, which reports its steps back through a
 * callback into the status label. When the import is done, the same text goes to RememberedSource
 * for the next time. Everything runs inside the click, so the dialog handles no events of its own
 * while files are copied.
 */
#include "maintenance/DatenSich.h"

#include "maintenance/DataImport.h"
#include "maintenance/RememberedSource.h"
#include "resources/DialogTemplate.h"
#include "tables/TextTools.h"
#include "ui/ControlBinder.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace maintenance {

DatenSich::DatenSich(QWidget* owner, const QString& workDir) : QDialog(owner), m_workDir(workDir)
{
    const auto layout = resources::DialogTemplate::load(QStringLiteral("DatenSich"));
    layout.applyTo(this);
    const ui::ControlBinder controls(layout.create(this), QStringLiteral("DatenSich"));
    oCCPushButton1 = controls.take<QPushButton>(100);
    oCCPushButton2 = controls.take<QPushButton>(101);
    oDCFixedText4 = controls.take<QLabel>(102);
    oDCSingleLineEdit1 = controls.take<QLineEdit>(103);
    oDCFixedTextAus = controls.take<QLabel>(104);
    // Ids 105 to 112 inclusive give eight drive buttons. Each lambda captures its own button
    // pointer, so the text is read at the click, not here.
    for (int id = 105; id <= 112; ++id) {
        auto* drive = controls.take<QPushButton>(id);
        m_driveButtons.append(drive);
        // Each drive button puts its own text into the entry field.
        connect(drive, &QPushButton::clicked, this, [this, drive] { oDCSingleLineEdit1->setText(drive->text()); });
    }
    setModal(true);

    connect(oCCPushButton1, &QPushButton::clicked, this, &DatenSich::PushButton1);
    connect(oCCPushButton2, &QPushButton::clicked, this, &DatenSich::PushButton2);
    PostInit();
}

void DatenSich::PostInit()
{
    // Needs the entry field bound already. Loading can throw tables::DbError, because it may have
    // to create the table first, hence the guard.
    ui::ErrorReport::guard([this] { oDCSingleLineEdit1->setText(maintenance::RememberedSource(m_workDir).load()); },
                           this);
}

void DatenSich::status(const QString& text)
{
    oDCFixedTextAus->setText(text);
    // Painted at once: no queued message runs while the import blocks.
    oDCFixedTextAus->repaint();
}

void DatenSich::VCopy()
{
    // Taken once, so that the text imported and the text remembered are the same.
    const QString entry = oDCSingleLineEdit1->text();
    // Trailing blanks do not count: "D" and "D " both have length 1 and get the hint, "D:" has 2
    // and passes.
    if (tables::withoutTrailingBlanks(entry).size() < 2) {
        ui::MessageBox::information(this, QStringLiteral("Sorry"),
                                    QStringLiteral("Haben Sie vielleicht den Doppelpunkt hinter Ihren "
                                                   "Laufwerksbuchstaben vergessen?"));
        return;
    }
    oCCPushButton1->setEnabled(false);
    oCCPushButton2->setEnabled(false);
    ui::ErrorReport::guard(
        [this, &entry] {
            using Step = maintenance::DataImport::Step;
            const maintenance::Outcome outcome = maintenance::DataImport(m_workDir).run(entry, [this](Step step) {
                switch (step) {
                case Step::Customers: status(QStringLiteral("Kunden")); break;
                case Step::Branches: status(QStringLiteral("Filiale")); break;
                case Step::Rebuild: status(QStringLiteral("Reorganisation")); break;
                }
            });
            if (!outcome.done()) {
                ui::MessageBox::information(this, windowTitle(),
                                            QStringLiteral("Import nicht m\u00F6glich: %1 wird von einem anderen "
                                                           "Programm benutzt.")
                                                .arg(outcome.busyTable));
                // Leaves only the lambda, before the save, so a refused import does not change the
                // remembered source.
                return;
            }
            // The last step's text stays readable for two seconds before it is cleared below; the
            // sleep blocks the dialog as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            oCCPushButton1->setEnabled(true);
            oCCPushButton2->setEnabled(true);
            status(QStringLiteral(" "));
            maintenance::RememberedSource(m_workDir).save(entry);
        },
        this);
}

void DatenSich::PushButton1() { reject(); }

// VCopy works synchronously, so the dialog closes only after the import has ended.
void DatenSich::PushButton2()
{
    VCopy();
    accept();
}

} // namespace maintenance
