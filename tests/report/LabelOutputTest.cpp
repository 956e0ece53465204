/*
 * Follows a finished label from the maker callback to the printer or, failing that, to the
 * fallback file, and checks what the caller and the problem sink are told on the way. A diverted
 * printer route stands in for the queue and collects the documents it accepts, while a recording
 * sink collects problem lines and can pretend that it could not keep them. The diversion has to be
 * in place before a device looks for its default printer. The last tests cover a label the maker
 * refuses, the reprint of kept bytes, and the message a whole report shows when its sink fails.
 */
#include "report/LabelOutput.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"
#include "report/RpReport.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using report::LabelDelivery;
using report::LabelOutput;
using report::PrintedLabel;
using report::PrinterRoute;
using Outcome = LabelDelivery::Outcome;

namespace {

// What a sink was told, and whether it keeps it.
struct Sink {
    QStringList lines;
    bool keeps = true;
    // The returned callback points back at this Sink, so the Sink must outlive whatever holds the
    // callback. A change to keeps takes effect even after the callback was handed out.
    report::ProblemSink sink()
    {
        return [this](const QString& operation, const QString& file, const QString& description) {
            // The temporary directory differs from run to run, so only the last part of a path is
            // recorded. A printer name without slashes, such as Etiketten, comes through
            // unchanged.
            lines << QStringLiteral("%1|%2|%3").arg(operation, QFileInfo(file).fileName(), description);
            return keeps;
        };
    }
};

// Diverts the printer for one scope. The route is reached through static calls and would otherwise
// stay diverted for later tests, so the destructor restores it even when an ASSERT leaves the test
// early. The list behind sent is borrowed and must live longer than the diversion.
struct Diversion {
    Diversion(bool takes, QList<QByteArray>* sent)
    {
        PrinterRoute::divert(QStringLiteral("Etiketten"), 300,
                             [takes, sent](const QString&, const QByteArray& doc, const QString&) {
                                 // A refused document is not recorded, so sent holds only what the
                                 // printer accepted.
                                 if (takes)
                                     sent->append(doc);
                                 return takes;
                             });
    }
    ~Diversion() { PrinterRoute::restore(); }
};

} // namespace

// Every way a finished label can go, through the one way out: the
// sentences, the printer or file in the result, the lines the sink gets
// and the dots per inch the label was made for.
TEST(LabelOutput, EveryWayOutSaysWhereTheLabelWentAndTellsTheSink)
{
    enum class Printer { None, Takes, Refuses };
    enum class File { Writable, Folder, Cancelled };
    const struct Case {
        const char* name;
        Printer printer;
        File file;
        bool sinkKeeps;
        Outcome outcome;
        const char* shown; // printer or file in the result
        const char* message;
        // A label made for the printer is made anew for the file: {300, 203} means once at the
        // diverted queue's 300 dpi and, after its refusal, again at 203.
        QList<int> madeFor; // the resolutions the maker was asked for
        QStringList lines;
    } cases[] = {
        {"printer takes it", Printer::Takes, File::Writable, true, Outcome::Printed, "Etiketten", "", {300}, {}},
        {"no printer",
         Printer::None,
         File::Writable,
         true,
         Outcome::Saved,
         "REPORT.PRN",
         "Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert",
         {203},
         {}},
        {"printer refuses",
         Printer::Refuses,
         File::Writable,
         true,
         Outcome::Saved,
         "REPORT.PRN",
         "Drucker Etiketten nimmt das Etikett nicht an – Etikett als PDF in REPORT.PRN gespeichert",
         {300, 203},
         {"Etikett drucken|Etiketten|Drucker nimmt den Auftrag nicht an"}},
        {"no printer, file not writable",
         Printer::None,
         File::Folder,
         true,
         Outcome::NotWritten,
         "REPORT.PRN",
         "Kein Standarddrucker – Etikett konnte nicht in REPORT.PRN gespeichert werden",
         {203},
         {"Etikett speichern|REPORT.PRN|Datei nicht schreibbar"}},
        {"refused, no file named",
         Printer::Refuses,
         File::Cancelled,
         true,
         Outcome::Cancelled,
         "",
         "Drucker Etiketten nimmt das Etikett nicht an – Etikett nicht gespeichert",
         {300, 203},
         {"Etikett drucken|Etiketten|Drucker nimmt den Auftrag nicht an"}},
        {"sink fails",
         Printer::Refuses,
         File::Writable,
         false,
         Outcome::Saved,
         "REPORT.PRN",
         "Drucker Etiketten nimmt das Etikett nicht an – Etikett als PDF in REPORT.PRN gespeichert",
         {300, 203},
         {"Etikett drucken|Etiketten|Drucker nimmt den Auftrag nicht an"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A directory with the file's name makes opening it for writing fail, without depending on
        // the access rights of the user running the tests.
        if (c.file == File::Folder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("REPORT.PRN")));
        }
        QList<QByteArray> sent;
        // Declared after sent, so it is destroyed first and the route is restored while the list
        // still exists. Building it in place matters too: the destructor of a temporary Diversion
        // would end the diversion at once.
        std::optional<Diversion> diversion;
        if (c.printer != Printer::None)
            diversion.emplace(c.printer == Printer::Takes, &sent);
        report::PrinterDevice device;
        device.SetPrinterToDefault();

        Sink sink;
        sink.keeps = c.sinkKeeps;
        LabelOutput out(sink.sink(), QStringLiteral("Etikett drucken"));
        // An empty name from the asker counts as cancelling. The fallback file otherwise takes a
        // real path and a separate name to show, which keeps the temporary path out of the
        // expected messages.
        if (c.file == File::Cancelled)
            out.setFallbackAsker([] { return QString(); });
        else
            out.setFallbackFile(dir.file(QStringLiteral("REPORT.PRN")), QStringLiteral("REPORT.PRN"));
        QList<int> madeFor;
        // The maker writes the resolution into the bytes, so the content shows which of the made
        // labels arrived where. After a refusal the file must hold the one made at 203, not the
        // one the printer turned down.
        const LabelDelivery d = out.deliver(device, [&](const report::PrintForm& form) {
            madeFor << form.dotsPerInch;
            return std::optional<PrintedLabel>(
                PrintedLabel{"%PDF at " + QByteArray::number(form.dotsPerInch), {}, {}, {}, {}});
        });
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(d.printer, QString::fromUtf8(c.shown));
        EXPECT_EQ(d.message, QString::fromUtf8(c.message));
        EXPECT_EQ(madeFor, c.madeFor);
        EXPECT_EQ(sink.lines, c.lines);
        // The row with the failing sink also has a line to report, so the failure really occurs.
        // Its outcome is still Saved: losing the log line must not lose the label.
        EXPECT_EQ(d.logFailed, !c.sinkKeeps);
        EXPECT_EQ(d.label.has_value(), d.sent());
        if (c.outcome == Outcome::Printed) {
            EXPECT_EQ(sent, QList<QByteArray>{"%PDF at 300"});
        }
        if (c.outcome == Outcome::Saved) {
            EXPECT_EQ(dir.read(QStringLiteral("REPORT.PRN")), QByteArray("%PDF at 203"));
        }
    }
}

// A label that cannot be made goes nowhere: the maker's reason is the
// message, and no file is written.
TEST(LabelOutput, ALabelThatCannotBeMadeGoesNowhere)
{
    TempDir dir;
    Sink sink;
    LabelOutput out(sink.sink(), QStringLiteral("Etikett drucken"));
    out.setFallbackFile(dir.file(QStringLiteral("REPORT.PRN")), QStringLiteral("REPORT.PRN"));
    report::PrinterDevice device;
    // An empty optional is how the maker says that there is no label. Delivery must then stop
    // short of the fallback file, although one is set.
    const LabelDelivery d = out.deliver(
        device, [](const report::PrintForm&) { return std::optional<PrintedLabel>(); }, QStringLiteral("zu groß"));
    EXPECT_EQ(d.outcome, Outcome::Refused);
    EXPECT_EQ(d.message, QStringLiteral("zu groß"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));
}

// The reprint sends the kept bytes, to the printer or into the file.
TEST(LabelOutput, TheReprintSendsTheKeptLabelAsItWas)
{
    // The reprint is given no maker, so it cannot render again for another resolution; the same
    // bytes have to arrive on either way out.
    const PrintedLabel kept{"%PDF the first label", QStringLiteral("Druck Etikett ..."), {}, {}, {}};
    for (const bool printer : {true, false}) {
        SCOPED_TRACE(printer ? "printer" : "no printer");
        TempDir dir;
        QList<QByteArray> sent;
        std::optional<Diversion> diversion;
        if (printer)
            diversion.emplace(true, &sent);
        Sink sink;
        const LabelDelivery d = LabelOutput::reprint(kept, dir.path(), QStringLiteral("REPORT.PRN"), {}, sink.sink());
        EXPECT_EQ(d.outcome, printer ? Outcome::Printed : Outcome::Saved);
        if (printer) {
            EXPECT_EQ(sent, QList<QByteArray>{kept.pdf});
        } else {
            EXPECT_EQ(dir.read(QStringLiteral("REPORT.PRN")), kept.pdf);
        }
    }
}

// A sink that keeps nothing: the report's sentence does not send the
// administrator to a FEHLER.LOG that has no line for him.
TEST(LabelOutput, ASinkThatFailsIsNotNamedAsTheReasonsPlace)
{
    // Each template fails for its own reason: one has an unknown line, the other a barcode that
    // cannot fit. In Code 128 the 26 letters need 26 x 11 modules plus 35 for start, check and
    // stop, 321 in all, and the field is 5 mm wide.
    const struct {
        const char* name;
        const char* content;
        const char* logged;
        const char* notLogged;
    } cases[] = {
        {"broken template", "label width=60\nbogus\n",
         "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt (Einzelheiten in FEHLER.LOG)",
         "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt"},
        {"barcode too large",
         "label width=20 height=20\nbarcode x=0 y=0 width=5 height=5 symbology=CODE128 "
         "value=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n",
         "Strichcode passt nicht in sein Feld – kein Etikett gedruckt (Einzelheiten in FEHLER.LOG)",
         "Strichcode passt nicht in sein Feld – kein Etikett gedruckt"},
    };
    for (const auto& c : cases) {
        for (const bool keeps : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keeps ? ", kept" : ", not kept"));
            TempDir dir;
            dir.write(QStringLiteral("Label.RPT"), c.content);
            Sink sink;
            sink.keeps = keeps;
            // Declared after the sink whose callback it receives, so the report is gone before the
            // sink is.
            report::RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path(), sink.sink());
            r.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                    QStringLiteral("Druck Etikett ..."));
            EXPECT_EQ(r.lastMessage(), QString::fromUtf8(keeps ? c.logged : c.notLogged));
            EXPECT_EQ(r.logFailed(), !keeps);
            // The sink is told exactly once even when it then keeps nothing; only the hint in the
            // message depends on its answer.
            EXPECT_EQ(sink.lines.size(), 1) << sink.lines.join(u'\n').toStdString();
            // The sink stands in for FEHLER.LOG.
            EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("FEHLER.LOG"))));
        }
    }
}
