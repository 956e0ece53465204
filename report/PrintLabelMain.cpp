// etk-printlabel: prints one label from a working directory's "Label.RPT"
// and ARTP.DBF the way the label cycle does, for trying out templates and
// printers without the station program.
//
//   etk-printlabel [--pdf FILE] WORKDIR [NAME=VALUE ...]
//
// Exit status: 0 printed (or written to FILE), 1 template not valid,
// 2 wrong call, 3 no printer so kept as PDF in REPORT.PRN, 4 nothing written.

#include "RpReport.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    QString pdf;
    if (args.size() >= 2 && args.first() == u"--pdf") {
        pdf = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty() || args.first().startsWith(u'-')) {
        err << "usage: etk-printlabel [--pdf FILE] WORKDIR [NAME=VALUE ...]\n";
        return 2;
    }
    const QString dir = QDir(args.takeFirst()).absolutePath();
    report::RpReport label(QDir(dir).filePath(QStringLiteral("Label.RPT")), dir);
    label.PrinterDevice().SetPrinterToDefault();
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(u'=');
        if (eq <= 0) {
            err << "not NAME=VALUE: " << arg << "\n";
            return 2;
        }
        label.SetVariableValue(arg.left(eq), arg.mid(eq + 1));
    }
    if (!label.IsValid()) {
        err << "Label.RPT is not valid; see FEHLER.LOG in " << dir << "\n";
        return 1;
    }
    if (!pdf.isEmpty())
        return label.renderToPdf(pdf, QStringLiteral("Druck Etikett ...")) ? 0 : 4;
    const bool done = label.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                                  QStringLiteral("Druck Etikett ..."));
    if (!label.lastMessage().isEmpty())
        err << label.lastMessage() << "\n";
    label.Close();
    if (!done)
        return 4;
    return label.lastMessage().isEmpty() ? 0 : 3;
}
