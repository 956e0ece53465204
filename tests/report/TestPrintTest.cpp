// The test print and the calibration print that both programs share: the
// label's one way out with the problems in the result and nothing written
// into the station, the calibration label in the form of the station's
// label, each copy a job of its own with the test print's title and mark,
// and the station's Label.RPT found in any case.
#include "report/TestPrint.h"
#include "report/PrinterRoute.h"
#include "report/TemplateParser.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using report::TestPrint;

namespace {

QStringList stationFiles(const TempDir& station)
{
    return QDir(station.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The test print takes the label's one way out: without a printer into the
// file the administrator names (or nowhere, when he names none), its
// problems in the result and nothing written into the station.
TEST(TestPrintWayOut, TheProblemsComeBackAndTheStationStaysAsItWas)
{
    const QString withPicture = QStringLiteral("label width=60 height=40\n"
                                               "image x=1 y=1 width=10 height=10 file=fehlt.png\n"
                                               "text x=1 y=20 width=50 height=8 value=\"Testdruck\"\n");
    const struct {
        const char* name;
        QString text;
        bool named; // the administrator names a file
        TestPrint::Result::Outcome outcome;
        const char* message; // %1: the file
        const char* problem;
    } cases[] = {
        {"saved", withPicture, true, TestPrint::Result::Outcome::SavedAsPdf,
         "Testdruck: Kein Standarddrucker – Etikett als PDF in %1 gespeichert.",
         "Bild fehlt.png fehlt oder ist nicht lesbar"},
        {"no file named", withPicture, false, TestPrint::Result::Outcome::Cancelled,
         "Testdruck: Kein Standarddrucker – Etikett nicht gespeichert.", nullptr},
        {"broken template", QStringLiteral("label width=60\n"), true, TestPrint::Result::Outcome::Failed,
         "Testdruck nicht möglich: die Vorlage ist fehlerhaft.", "height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir station;
        TempDir out;
        const QString pdf = out.file(QStringLiteral("probe.pdf"));
        const TestPrint::Result r =
            TestPrint::print(c.text, {}, {}, station.path(), [&] { return c.named ? pdf : QString(); });
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message).arg(pdf));
        if (c.problem) {
            EXPECT_TRUE(r.problems.join(u'\n').contains(QString::fromUtf8(c.problem)))
                << r.problems.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u'\n').toStdString();
        }
        EXPECT_EQ(QFile::exists(pdf), c.outcome == TestPrint::Result::Outcome::SavedAsPdf);
        EXPECT_TRUE(stationFiles(station).isEmpty());
    }
}

// The calibration label has the size, the offset, the resolution and the
// output of the label it calibrates, and none of its elements; its text
// reads back as that label.
TEST(Calibration, TakesTheFormOfTheLabelItCalibrates)
{
    const struct {
        const char* label;
        double width, height, offsetX, offsetY;
        int dpi;
        report::LabelOutputKind output;
    } cases[] = {
        {"label width=100 height=150\n", 100, 150, 0, 0, 203, report::LabelOutputKind::Auto},
        {"label width=62 height=40 dpi=300 output=zpl\noffset x=1.5 y=-0.5\n", 62, 40, 1.5, -0.5, 300,
         report::LabelOutputKind::Zpl},
        {"label width=80 height=60 output=pdf\noffset x=-2 y=3\n", 80, 60, -2, 3, 203, report::LabelOutputKind::Pdf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QString reason;
        const auto source = report::TemplateParser::parse(
            QString::fromUtf8(c.label) + QStringLiteral("text x=5 y=5 width=40 height=6 value=\"Tour {VTOUR}\"\n"),
            &reason);
        ASSERT_TRUE(source) << reason.toStdString();
        const auto calibration = report::TemplateParser::parse(TestPrint::calibrationText(*source), &reason);
        ASSERT_TRUE(calibration) << reason.toStdString();
        EXPECT_DOUBLE_EQ(calibration->width.value(), c.width);
        EXPECT_DOUBLE_EQ(calibration->height.value(), c.height);
        EXPECT_DOUBLE_EQ(calibration->offsetX.value(), c.offsetX);
        EXPECT_DOUBLE_EQ(calibration->offsetY.value(), c.offsetY);
        EXPECT_EQ(calibration->dotsPerInch, c.dpi);
        EXPECT_EQ(calibration->output, c.output);
        for (const report::LabelElement& e : calibration->elements) {
            const auto* text = std::get_if<report::TextElement>(&e);
            EXPECT_FALSE(text && text->text.contains(QStringLiteral("VTOUR"))) << "no element of the label";
        }
    }
}

// On a printer, each copy of either print is a job of its own with the
// test print's title, its PDF carrying the mark; the station keeps no file.
TEST(TestPrintCopies, EachCopyIsAJobWithTheTitleAndTheMark)
{
    TempDir station;
    TempDir out;
    const QString label = QStringLiteral("label width=60 height=40 output=pdf\n"
                                         "text x=5 y=10 width=50 height=8 value=\"Filiale {ARTP.FINR}\"\n");
    const auto parsed = report::TemplateParser::parse(label, nullptr);
    ASSERT_TRUE(parsed);
    struct Case {
        const char* name;
        std::function<TestPrint::Result(const TestPrint::Options&)> print;
        const char* word; // in the message
        const char* shows; // a word the label shows
    };
    const Case cases[] = {
        {"Testdruck",
         [&](const TestPrint::Options& o) {
             return TestPrint::print(label, {}, {{QStringLiteral("FINR"), QStringLiteral("4711")}}, station.path(), {},
                                     o);
         },
         "Testdruck", "4711"},
        {"Kalibrierdruck",
         [&](const TestPrint::Options& o) { return TestPrint::calibrate(*parsed, station.path(), {}, o); },
         "Kalibrierdruck", "Kalibrierung"},
    };
    for (const Case& c : cases) {
        for (const int copies : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", copies " + std::to_string(copies));
            QList<QPair<QString, QByteArray>> jobs;
            report::PrinterRoute::divert(QStringLiteral("Etiketten"), 203,
                                         [&](const QString&, const QByteArray& pdf, const QString& title) {
                                             jobs.append({title, pdf});
                                             return true;
                                         });
            const TestPrint::Result r = c.print({QString(), copies});
            report::PrinterRoute::restore();
            EXPECT_EQ(r.outcome, TestPrint::Result::Outcome::Printed) << r.message.toStdString();
            EXPECT_EQ(r.message, copies == 1 ? QStringLiteral("%1 an Etiketten gesendet (203 dpi).").arg(c.word)
                                             : QStringLiteral("3 %1e an Etiketten gesendet (203 dpi).").arg(c.word));
            ASSERT_EQ(jobs.size(), copies);
            for (const auto& [title, pdf] : jobs) {
                EXPECT_EQ(title, QStringLiteral("Testdruck Etikett ..."));
                const QString file = out.file(QStringLiteral("job.pdf"));
                out.write(QStringLiteral("job.pdf"), pdf);
                QStringList words;
                for (const PdfWord& w : PdfProbe::words(file))
                    words << w.text;
                EXPECT_TRUE(words.contains(QStringLiteral("TESTDRUCK"))) << words.join(u' ').toStdString();
                EXPECT_TRUE(words.contains(QString::fromUtf8(c.shows))) << words.join(u' ').toStdString();
            }
            EXPECT_TRUE(stationFiles(station).isEmpty());
        }
    }
}

// The station's Label.RPT under its name in any case; a missing one is
// said in German.
TEST(TestPrintTemplate, TheStationsLabelInAnyCaseOrWhyNot)
{
    TempDir station;
    QString reason;
    EXPECT_FALSE(TestPrint::stationTemplate(station.path(), &reason));
    EXPECT_EQ(reason, QStringLiteral("Label.RPT im Stationsverzeichnis: Datei fehlt"));
    station.write(QStringLiteral("label.rpt"), "label width=60 height=40\n");
    const auto text = TestPrint::stationTemplate(station.path(), &reason);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("label width=60 height=40\n"));
}

} // namespace
