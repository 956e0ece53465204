/*
 * Builds the form that asks where and how often a test print goes, and turns the answer into print
 * options. The two static functions supply the constructor's printer arguments. A combo entry's
 * text is for the operator, its data is what options() passes on, and empty data means that no
 * queue was picked by name.
 */
#include "designer/TestPrintDialog.h"

#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace designer {

TestPrintDialog::TestPrintDialog(const QStringList& printers, const QString& defaultPrinter, QWidget* parent,
                                 const QString& title)
    : QDialog(parent), m_printer(new QComboBox(this)), m_copies(new QSpinBox(this))
{
    setObjectName(QStringLiteral("testPrintDialog"));
    setWindowTitle(title);
    m_printer->setAccessibleName(QStringLiteral("Drucker"));
    m_copies->setAccessibleName(QStringLiteral("Exemplare"));
    if (!defaultPrinter.isEmpty())
        m_printer->addItem(QStringLiteral("%1 (Standarddrucker der Station)").arg(defaultPrinter), QString());
    // The default is already listed, so it is skipped here. With default "A" and printers A and B,
    // the entries carry the data "" and "B".
    for (const QString& name : printers) {
        if (name != defaultPrinter)
            m_printer->addItem(name, name);
    }
    // Reached only with neither a default nor any queue, so the combo box is never empty and index
    // 0 exists.
    if (m_printer->count() == 0)
        m_printer->addItem(QStringLiteral("Kein Drucker – als PDF speichern"), QString());
    m_printer->setCurrentIndex(0);
    m_copies->setRange(1, 99);
    m_copies->setValue(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Drucken"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Drucker:"), m_printer);
    form->addRow(QStringLiteral("Exemplare (je ein Auftrag):"), m_copies);
    form->addRow(buttons);
}

report::TestPrint::Options TestPrintDialog::options() const
{
    // Empty data stands for both the default printer and the PDF entry.
    return report::TestPrint::Options{m_printer->currentData().toString(), m_copies->value()};
}

QStringList TestPrintDialog::systemPrinters()
{
    // While printing is diverted, the system's queues are not asked for at all.
    if (report::PrinterRoute::diverted())
        return {report::PrinterRoute::divertedPrinter()};
    return QPrinterInfo::availablePrinterNames();
}

QString TestPrintDialog::systemDefault()
{
    report::PrinterDevice device;
    // Has to come before printerName(), which reports the printer selected here.
    device.SetPrinterToDefault();
    return device.printerName();
}

} // namespace designer
