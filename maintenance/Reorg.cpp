/*
 * Shows the confirmation dialog for the reorganisation and runs it on request. PushButton2 calls
 * IndexRebuild synchronously; its step callback writes into the second label, and its outcome
 * decides whether a message names the busy table. The dialog then closes, whether the rebuild was
 * done or refused.
 */
#include "maintenance/Reorg.h"

#include "maintenance/IndexRebuild.h"
#include "resources/DialogTemplate.h"
#include "ui/ControlBinder.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QLabel>
#include <QPushButton>

namespace maintenance {

Reorg::Reorg(QWidget* owner, const QString& workDir) : QDialog(owner), m_workDir(workDir)
{
    const auto layout = resources::DialogTemplate::load(QStringLiteral("Reorg"));
    layout.applyTo(this);
    const ui::ControlBinder controls(layout.create(this), QStringLiteral("Reorg"));
    oCCPushButton1 = controls.take<QPushButton>(100);
    oCCPushButton2 = controls.take<QPushButton>(101);
    oCCPushButton3 = controls.take<QPushButton>(102);
    oDCFixedText1 = controls.take<QLabel>(103);
    oDCFixedText2 = controls.take<QLabel>(104);
    setModal(true);

    // PushButton1 is only there to be the default button: Enter does nothing.
    connect(oCCPushButton2, &QPushButton::clicked, this, &Reorg::PushButton2);
    connect(oCCPushButton3, &QPushButton::clicked, this, &Reorg::PushButton3);
}

// Called from within the running rebuild, on the thread that owns the dialog.
void Reorg::status(const QString& text)
{
    oDCFixedText2->setText(text);
    // Painted at once: no queued message runs while the rebuild blocks.
    oDCFixedText2->repaint();
}

void Reorg::PushButton2()
{
    // The message box below runs an event loop of its own, and the buttons stay disabled during
    // it.
    oCCPushButton2->setEnabled(false);
    oCCPushButton3->setEnabled(false);
    ui::ErrorReport::guard(
        [this] {
            const maintenance::Outcome outcome =
                maintenance::IndexRebuild(m_workDir).run([this](maintenance::IndexRebuild::Step step) {
                    // The steps come from the index building, which starts only after both tables
                    // are packed, so the label does not change during the packing. With two steps
                    // one comparison is enough; a third would show as "Filialindex" until it gets
                    // its own text.
                    status(step == maintenance::IndexRebuild::Step::Customers ? QStringLiteral("Kundenindex")
                                                                              : QStringLiteral("Filialindex"));
                });
            if (!outcome.done())
                ui::MessageBox::information(this, windowTitle(),
                                            QStringLiteral("Reorganisation nicht m\u00F6glich: %1 wird von einem "
                                                           "anderen Programm benutzt.")
                                                .arg(outcome.busyTable));
        },
        this);
    // Outside the guarded lambda, so it also follows the message about a busy table.
    accept();
}

void Reorg::PushButton3() { reject(); }

} // namespace maintenance
