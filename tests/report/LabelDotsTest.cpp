#include "report/LabelDots.h"
#include "report/LabelFields.h"
#include "report/LabelOutput.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QImage>

#include <gtest/gtest.h>

using report::LabelOutputKind;
using report::Zpl;

// The label line's dpi= and output=: read, refused, written back.
TEST(LabelDots, TheLabelLineSaysTheResolutionWithoutADriverAndTheOutput)
{
    const struct {
        const char* line;
        int dpi; // 0: refused
        LabelOutputKind output;
        const char* reason;
        const char* written;
    } cases[] = {
        {"label width=100 height=150", 203, LabelOutputKind::Auto, "", "label width=100 height=150"},
        {"label width=100 height=150 dpi=300", 300, LabelOutputKind::Auto, "", "label width=100 height=150 dpi=300"},
        {"label width=100 height=150 output=ZPL dpi=600", 600, LabelOutputKind::Zpl, "",
         "label width=100 height=150 dpi=600 output=zpl"},
        {"label width=100 height=150 output=pdf", 203, LabelOutputKind::Pdf, "",
         "label width=100 height=150 output=pdf"},
        {"label width=100 height=150 dpi=99", 0, LabelOutputKind::Auto, "dpi=99: Druckerauflösung in dpi, 100 bis 1200",
         ""},
        {"label width=100 height=150 dpi=2.5", 0, LabelOutputKind::Auto,
         "dpi=2.5: Druckerauflösung in dpi, 100 bis 1200", ""},
        {"label width=100 height=150 output=ps", 0, LabelOutputKind::Auto, "output=ps: erlaubt sind auto, pdf, zpl",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QString reason;
        const auto t = report::TemplateParser::parse(QString::fromUtf8(c.line) + u'\n', &reason);
        if (c.dpi == 0) {
            EXPECT_FALSE(t);
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
            continue;
        }
        ASSERT_TRUE(t) << reason.toStdString();
        EXPECT_EQ(t->dotsPerInch, c.dpi);
        EXPECT_EQ(t->output, c.output);
        EXPECT_EQ(report::TemplateWriter::labelLine(*t), QString::fromUtf8(c.written));
    }
}

// One row of hex in ZPL's compression, and what it stands for.
TEST(LabelDots, ZplCompressesRowsAsItsCountLettersSay)
{
    const struct {
        const char* row;
        const char* previous;
        const char* compressed;
    } cases[] = {
        {"0000", "", ","},
        {"FFFF", "", "!"},
        {"A000", "", "A,"},
        {"0FFF", "", "0!"},
        {"12AB", "", "12AB"},
        {"AAAB", "", "IAB"},
        {"12AB", "12AB", ":"},
        {"12AB", "12AC", "12AB"},
        // 20 is g, 40 h, ... 400 z; the rest G (1) to Y (19)
        {"0000000000000000000000000F1", "", "gK0F1"}, // 25 zeros
        {"7777777777777777777777777777777777777777777777777777777777F00", "", "hX7F,"}, // 58 sevens
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zpl::compressedRow(c.row, c.previous), QByteArray(c.compressed)) << c.row;
    }
    // A run longer than one count letter pair can say is split.
    const QByteArray long1000(1000, 'C');
    EXPECT_EQ(Zpl::compressedRow(long1000 + "1", ""), QByteArray("zYCzYCnHC1"));
}

// The ZPL of a label: the size in dots, the graphic at the origin, one
// copy; the offset is drawn into the graphic.
TEST(LabelDots, TheZplOfALabelIsOneGraphicFieldOfItsDots)
{
    QString reason;
    const auto t = report::TemplateParser::parse(
        QStringLiteral("label width=10 height=5\noffset x=-1 y=0\nbox x=1 y=0 width=2 height=5 fill=yes\n"), &reason);
    ASSERT_TRUE(t) << reason.toStdString();
    const report::LabelFields fields;
    const report::LabelRenderer renderer(*t, fields, QString(), 254); // 10 dots to the millimetre
    const report::LabelDots dots = renderer.dots(nullptr);
    ASSERT_EQ(dots.width, 100);
    ASSERT_EQ(dots.height, 50);
    // The box, shifted 1 mm left, covers dots 0 to 19 of every row.
    for (int x : {0, 19, 20, 99})
        EXPECT_EQ(dots.black(x, 25), x < 20) << x;
    const QByteArray zpl = Zpl::label(dots);
    EXPECT_TRUE(zpl.startsWith("^XA\n^PW100\n^LL50\n^LH0,0\n^FO0,0^GFA,650,650,13,")) << zpl.constData();
    // Five hex F (20 dots) and white to the end, then the same row 49 times.
    EXPECT_TRUE(zpl.contains(",13,KF,:")) << zpl.constData();
    EXPECT_TRUE(zpl.endsWith("^FS\n^PQ1\n^XZ\n"));
}

// The form of a label for a printer: PDF without a queue or when asked for,
// ZPL when asked for (at the template's dpi= for a diverted printer's
// stand-in, the queue's own otherwise).
TEST(LabelDots, TheOutputWantedChoosesTheFormForADivertedPrinter)
{
    report::PrinterRoute::divert(QStringLiteral("Etiketten"), 300, [](auto&&...) { return true; });
    report::PrinterDevice device;
    device.SetPrinterToDefault();
    const struct {
        LabelOutputKind wanted;
        report::PrintForm::Kind kind;
    } cases[] = {
        {LabelOutputKind::Auto, report::PrintForm::Kind::Pdf},
        {LabelOutputKind::Pdf, report::PrintForm::Kind::Pdf},
        {LabelOutputKind::Zpl, report::PrintForm::Kind::Zpl},
    };
    for (const auto& c : cases) {
        const report::PrintForm form = report::LabelOutput::formFor(device, c.wanted, 600);
        EXPECT_EQ(form.kind, c.kind) << int(c.wanted);
        EXPECT_EQ(form.dotsPerInch, 300);
    }
    report::PrinterRoute::restore();
}
