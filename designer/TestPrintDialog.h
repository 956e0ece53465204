#pragma once

#include "report/TestPrint.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QSpinBox;

namespace designer {

// "Testdruck" and "Kalibrierdruck": the printer to print on (the station's
// default printer first and chosen) and the copies, each a job of its own.
// Without any printer the one choice is to save a PDF.
class TestPrintDialog : public QDialog {
    Q_OBJECT
public:
    // printers: the queues there are; defaultPrinter: the station's (empty:
    // none); title: the print it asks for.
    TestPrintDialog(const QStringList& printers, const QString& defaultPrinter, QWidget* parent,
                    const QString& title = QStringLiteral("Testdruck"));

    report::TestPrint::Options options() const;
    QComboBox* printer() const { return m_printer; }
    QSpinBox* copies() const { return m_copies; }

    // The queues of the system and its default, as the station sees them.
    static QStringList systemPrinters();
    static QString systemDefault();

private:
    QComboBox* m_printer;
    QSpinBox* m_copies;
};

} // namespace designer
