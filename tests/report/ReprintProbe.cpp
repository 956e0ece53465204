// Prints one label of fixed contents on the default printer the way the
// label cycle does, and then, as often as asked, the very same label again
// through LabelOutput::reprint, the way the main window's Nachdruck does
// after the label's report is closed. One step per line read from standard
// input, one answer line per step; used by cups_reprint_test.sh, which
// changes the printer between the steps.
//
//   reprint_probe TEMPLATE WORKDIR
//     print    ->  print OK OUTCOME PRINTER<TAB>MESSAGE
//     reprint  ->  reprint OK PRINTER<TAB>MESSAGE   ("reprint none" before a label)

#include "report/LabelOutput.h"
#include "report/RpReport.h"
#include "tests/report/ArtpFixture.h"

#include <QGuiApplication>
#include <QTextStream>

#include <optional>

namespace {

// The label cycle's ten variables as it sets them, widths as stored.
const QList<QPair<QString, QString>> kVariables = {
    {QStringLiteral("VKUNR"), QStringLiteral("  40000123")},
    {QStringLiteral("VNAME"), QStringLiteral("Kiosk Am Markt      ")},
    {QStringLiteral("VSTRASSE"), QStringLiteral("Hauptstraße 5       ")},
    {QStringLiteral("VPLZ"), QStringLiteral("50667 ")},
    {QStringLiteral("VORT"), QStringLiteral("Köln                ")},
    {QStringLiteral("VLANGFINR"), QStringLiteral("6")},
    {QStringLiteral("VKURZ"), QStringLiteral("MARKTKIOSK     ")},
    {QStringLiteral("VBE"), QStringLiteral("Dienstag früh bis 9 Uhr                 ")},
    {QStringLiteral("VTOUR"), QStringLiteral("T17")},
    {QStringLiteral("Gewicht"), QStringLiteral("12.34 kg")},
};

// The branch the cycle has just looked up; its number is the barcode.
const QHash<QString, QString> kBranch = {
    {QStringLiteral("KUNR"), QStringLiteral("40000123")},
    {QStringLiteral("FINR"), QStringLiteral("100815")},
    {QStringLiteral("NAME"), QStringLiteral("Filiale Domplatte")},
    {QStringLiteral("STRASSE"), QStringLiteral("Domkloster 4")},
    {QStringLiteral("PLZ"), QStringLiteral("50668")},
    {QStringLiteral("ORT"), QStringLiteral("Köln-Mitte")},
    {QStringLiteral("DI"), QStringLiteral("Dienstag früh bis 9 Uhr")},
    {QStringLiteral("TDI"), QStringLiteral("T17")},
};

const char* outcomeName(report::RpReport::Outcome outcome)
{
    switch (outcome) {
    case report::RpReport::Outcome::NotPrinted: return "NotPrinted";
    case report::RpReport::Outcome::Printed: return "Printed";
    case report::RpReport::Outcome::Saved: return "Saved";
    case report::RpReport::Outcome::Refused: return "Refused";
    case report::RpReport::Outcome::NotWritten: return "NotWritten";
    case report::RpReport::Outcome::Stopped: return "Stopped";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: reprint_probe TEMPLATE WORKDIR\n";
        return 2;
    }
    const QString templatePath = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString reportFile = QStringLiteral("REPORT.PRN");
    writeArtp(dir, kBranch);

    QTextStream in(stdin);
    QTextStream out(stdout);
    std::optional<report::PrintedLabel> last;
    QString step;
    while (in.readLineInto(&step)) {
        if (step == QLatin1String("print")) {
            report::RpReport label(templatePath, dir);
            label.PrinterDevice().SetPrinterToDefault();
            for (const auto& [name, value] : kVariables)
                label.SetVariableValue(name, value);
            const bool done = label.Print(QStringLiteral("BarCode"), reportFile, QStringLiteral("BarCode"),
                                          QStringLiteral("Druck Etikett ..."));
            if (label.printedLabel()) // a label that failed leaves the last one
                last = label.printedLabel();
            label.Close();
            out << "print " << (done ? 1 : 0) << ' ' << outcomeName(label.lastOutcome()) << ' '
                << (label.lastOutcome() == report::RpReport::Outcome::Printed ? label.PrinterDevice().printerName()
                                                                              : reportFile)
                << '\t' << label.lastMessage() << Qt::endl;
        } else if (step == QLatin1String("reprint")) {
            if (!last) {
                out << "reprint none" << Qt::endl;
                continue;
            }
            const auto again = report::LabelOutput::reprint(*last, dir, reportFile, {}, report::errorLogSink(dir));
            out << "reprint " << (again.sent() ? 1 : 0) << ' ' << again.printer << '\t' << again.message << Qt::endl;
        } else {
            out << "unknown step " << step << Qt::endl;
        }
    }
    return 0;
}
