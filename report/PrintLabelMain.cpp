// etk-printlabel: prints one label from a working directory's "Label.RPT"
// and ARTP.DBF the way the label cycle does, for trying out templates and
// printers without the station program. Needs no display.

#include "files/ErrorLog.h"
#include "report/RpReport.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage = "usage: etk-printlabel [--printer Q | --pdf FILE [--dpi N] | --zpl FILE [--dpi N]]\n"
                           "                     WORKDIR [NAME=VALUE ...]\n"
                           "       etk-printlabel --help\n";

const char* const kHelp = "Prints one label from WORKDIR's Label.RPT and ARTP.DBF as the station\n"
                          "does: on the default printer (CUPS), laid out for the resolution of its\n"
                          "queue, or, when there is no printer, as PDF in WORKDIR/REPORT.PRN.\n"
                          "\n"
                          "  --printer Q   print on the CUPS queue Q instead of the default one\n"
                          "  --pdf FILE    write the label as PDF to FILE instead of printing it\n"
                          "  --zpl FILE    write the label as ZPL II to FILE, as a printer queue\n"
                          "                without a driver gets it\n"
                          "  --dpi N       lay the PDF or ZPL out for a printer of N dots per inch\n"
                          "                (PDF: default 203, 50 to 2400; ZPL: default the\n"
                          "                template's dpi=, 100 to 1200)\n"
                          "  NAME=VALUE    a report variable: VKUNR, VNAME, VSTRASSE, VPLZ, VORT,\n"
                          "                VLANGFINR, VKURZ, VBE, VTOUR, Gewicht\n"
                          "  --help        this text\n"
                          "\n"
                          "Exit status: 0 printed (or written to FILE), 1 template not valid,\n"
                          "2 wrong call, 3 no printer so kept as PDF in REPORT.PRN, 4 nothing\n"
                          "printed or written: the printer is not ready (stopped, out of paper,\n"
                          "not accepting jobs ...) or REPORT.PRN cannot be written (see FEHLER.LOG\n"
                          "in WORKDIR).\n";

// Each refusal of the call ends here: reason and usage go to stderr, and main returns the 2 as its
// exit status.
int wrongCall(const std::string& why)
{
    std::fprintf(stderr, "etk-printlabel: %s\n%s", why.c_str(), kUsage);
    return 2;
}

} // namespace

// Reads the options, checks them against each other, sets up Qt, loads the template with its
// variables, and then takes one of three ways: PDF file, ZPL file or printer.
int main(int argc, char** argv)
{
    // The call is read before Qt starts, so that a wrong call and --help
    // never need a display; the label itself is laid out off screen.
    std::string pdf;
    std::string zpl;
    std::string printer;
    // 0 stands for "not given"; a value that was given is at least 50, so the two can't be
    // confused.
    int dpi = 0;
    // After the loop this is the index of WORKDIR, the first argument that is no option. Options
    // behind it aren't read as such: "dir --pdf x" ends in "not NAME=VALUE: --pdf".
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs("\n", stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--pdf" || arg == "--zpl" || arg == "--dpi" || arg == "--printer") {
            if (first + 1 >= argc)
                return wrongCall(arg + " needs a value");
            const std::string value = argv[++first];
            if (arg == "--pdf") {
                pdf = value;
                continue;
            }
            if (arg == "--zpl") {
                zpl = value;
                continue;
            }
            if (arg == "--printer") {
                if (value.empty())
                    return wrongCall("--printer needs a queue's name");
                printer = value;
                continue;
            }
            char* end = nullptr;
            // strtol stops at the first character it can't use, so "203dpi" leaves end on the 'd'
            // and is refused. A number too large for long comes back as LONG_MAX and fails the
            // upper limit, so the cast to int below loses nothing.
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 50 || n > 2400)
                return wrongCall("--dpi takes a whole number from 50 to 2400, not \"" + value + "\"");
            dpi = int(n);
            continue;
        }
        if (arg.rfind("-", 0) == 0)
            return wrongCall("unknown option " + arg);
        break;
    }
    if (first >= argc)
        return wrongCall("WORKDIR missing");
    // Counted after the loop because the options may come in any order. None (the printer) or one
    // target is fine; --pdf together with --zpl gives 2.
    if (int(!printer.empty()) + int(!pdf.empty()) + int(!zpl.empty()) > 1)
        return wrongCall("--printer, --pdf and --zpl exclude each other");
    if (dpi > 0 && pdf.empty() && zpl.empty())
        return wrongCall("--dpi is for --pdf and --zpl (a printer is laid out for its own resolution)");
    // ZPL has the narrower range: "--zpl f --dpi 60" passes the check for 50 to 2400 in the loop
    // and is caught here.
    if (dpi > 0 && !zpl.empty() && (dpi < 100 || dpi > 1200))
        return wrongCall("--dpi for --zpl takes a whole number from 100 to 1200");
    for (int i = first + 1; i < argc; ++i) {
        // The name needs at least one character, the value may be empty: "=5" is refused, "VORT="
        // is accepted.
        const char* eq = std::strchr(argv[i], '=');
        if (!eq || eq == argv[i])
            return wrongCall(std::string("not NAME=VALUE: ") + argv[i]);
    }

    // Taken before Qt, which removes its own options from argv.
    QStringList args;
    for (int i = first; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // Has to be set before QGuiApplication is made, which picks its platform then. A platform the
    // caller has set stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to this count, so it must live as long as app. With 1, Qt sees just the
    // program's name and parses none of the other arguments.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QTextStream err(stderr);
    const QString dir = QDir(args.takeFirst()).absolutePath();
    report::RpReport label(QDir(dir).filePath(QStringLiteral("Label.RPT")), dir);
    if (printer.empty())
        label.PrinterDevice().SetPrinterToDefault();
    else
        label.PrinterDevice().SetPrinter(QString::fromLocal8Bit(printer.c_str()));
    for (const QString& arg : args) {
        // Splits at the first '=', so "VNAME=A=B" sets VNAME to "A=B". The check before Qt made
        // sure there is one.
        const qsizetype eq = arg.indexOf(u'=');
        label.SetVariableValue(arg.left(eq), arg.mid(eq + 1));
    }
    // The sentence about the label, and whether FEHLER.LOG took its lines.
    auto tell = [&] {
        if (!label.lastMessage().isEmpty())
            err << label.lastMessage() << "\n";
        if (label.logFailed())
            err << files::ErrorLog::failureText() << "\n";
    };
    // Stands before all three outputs, so none of them is tried with a template that isn't valid.
    if (!label.IsValid()) {
        tell();
        return 1;
    }
    if (!pdf.empty()) {
        const bool written = label.renderToPdf(QString::fromLocal8Bit(pdf.c_str()), QStringLiteral("Druck Etikett ..."),
                                               dpi > 0 ? dpi : report::LabelRenderer::kDefaultDotsPerInch);
        tell();
        return written ? 0 : 4;
    }
    if (!zpl.empty()) {
        // Unlike the PDF call, this one passes the 0 on when --dpi wasn't given.
        const bool written = label.renderToZpl(QString::fromLocal8Bit(zpl.c_str()), dpi);
        tell();
        return written ? 0 : 4;
    }
    const bool done = label.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                                  QStringLiteral("Druck Etikett ..."));
    tell();
    label.Close();
    if (!done)
        return 4;
    // Print can succeed and still leave a message: the label was then kept as a PDF, and the
    // status is 3 instead of 0.
    return label.lastMessage().isEmpty() ? 0 : 3;
}
