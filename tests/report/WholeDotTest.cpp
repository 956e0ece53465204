// Barcodes as a thermal label printer burns them: the label's PDF rasterised
// at the printer's resolution without antialiasing, each pixel one dot.

#include "report/RpReport.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using report::RpReport;

namespace {

// Dark and light stretches along a line of pixels, from the first dark
// pixel to the last.
struct PixelRun {
    // False for a light stretch, so bars and the gaps between them are measured alike.
    bool dark;
    int start; // pixels from the line's start
    int length;
};

// Walks count pixels from a starting point and merges neighbours of the same shade into runs. With
// step (1, 0) it reads a row, with (0, 1) a column. The result is empty if the line has no dark
// pixel.
QList<PixelRun> runsAlong(const QImage& image, QPoint from, QPoint step, int count)
{
    QList<PixelRun> runs;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + step * i;
        // Points outside the image count as light. The valid() test has to come first, because
        // pixel() must not be asked for a position outside the image.
        const bool dark = image.valid(p) && qGray(image.pixel(p)) < 128;
        if (!runs.isEmpty() && runs.last().dark == dark)
            ++runs.last().length;
        else
            runs.append({dark, i, 1});
    }
    // Only the light ends are cut off; gaps between bars stay. The remaining runs keep their start
    // as counted from the line's start, which the centring checks depend on.
    while (!runs.isEmpty() && !runs.first().dark)
        runs.removeFirst();
    while (!runs.isEmpty() && !runs.last().dark)
        runs.removeLast();
    return runs;
}

// What the runs of one line say about the module width. A narrowest of 0 means that the line had
// no dark pixel.
struct Measure {
    int narrowest = 0;
    bool wholeModules = true; // every run a multiple of the narrowest
    int widest = 0; // in modules
    int modules = 0; // from the first bar to the last
    int first = 0, last = 0; // pixels from the line's start
};

// Takes the shortest run as the module and counts the others in it, which needs two passes. Runs
// of 4, 2 and 6 pixels give narrowest 2, widest 3 and modules 6. A code whose runs are all wider
// than one module is therefore measured too coarsely, so callers must allow for that.
Measure measure(const QList<PixelRun>& runs)
{
    Measure m;
    if (runs.isEmpty())
        return m;
    m.narrowest = runs.first().length;
    for (const PixelRun& r : runs)
        m.narrowest = std::min(m.narrowest, r.length);
    for (const PixelRun& r : runs) {
        m.wholeModules = m.wholeModules && r.length % m.narrowest == 0;
        m.widest = std::max(m.widest, r.length / m.narrowest);
        // Integer division drops remainders, so the count is exact only while wholeModules holds.
        m.modules += r.length / m.narrowest;
    }
    m.first = runs.first().start;
    // The last dark pixel itself, not the one after it: a run from 10 of length 4 ends at 13.
    m.last = runs.last().start + runs.last().length - 1;
    return m;
}

// Rounds to the nearest dot: 100 mm at 203 dpi are 799.2, so 799. Box edges are not computed with
// this, as they must be rounded inwards.
int dots(double mm, int dpi) { return int(std::lround(mm * dpi / 25.4)); }

// Renders a template with the sample variables as the station's PDF would
// come out for a printer of dpi; empty when refused.
QString renderAt(const TempDir& dir, const QByteArray& templateText, int dpi, QString* message = nullptr)
{
    // The template goes into the caller's directory, which also receives the PDF and is where the
    // tests look for FEHLER.LOG.
    dir.write(QStringLiteral("Label.RPT"), templateText);
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    r.SetVariableValue(QStringLiteral("VTOUR"), QStringLiteral("T17"));
    const QString pdf = dir.file(QStringLiteral("label-%1.pdf").arg(dpi));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(r.IsValid());
    const bool written = r.renderToPdf(pdf, QString(), dpi);
    if (message)
        *message = r.lastMessage();
    return written ? pdf : QString();
}

} // namespace

// Code 128 of 4, 13 and 20 characters in boxes of 30, 60 and 80 mm, the
// label shifted by a printer offset that is no whole number of dots.
TEST(WholeDots, Code128BarsAreWholeDotsOnThePrintersGridAndScan)
{
    // One barcode and its box; the data may contain variables.
    struct Code {
        const char* data;
        double x, y, width, height; // mm, before the offset
    };
    const Code codes[] = {
        {"4711", 5, 5, 30, 15},
        {"FIL-4711-{VTOUR}X", 5, 25, 60, 20},
        {"KD40000123-FIL-4711X", 5, 50, 80, 25},
    };
    // What a scanner should read, in the same order as codes, with VTOUR replaced by the T17 set
    // in renderAt. The printed figures use the same index.
    const QStringList scanned = {QStringLiteral("4711"), QStringLiteral("FIL-4711-T17X"),
                                 QStringLiteral("KD40000123-FIL-4711X")};
    // Must match the offset line in the template text below. At 203 dpi 0.3 mm are 2.4 dots, so
    // bars placed without regard to the grid would fall between dots.
    const double offsetX = 0.3, offsetY = 0.2;
    QByteArray text = "label width=100 height=80\noffset x=0.3 y=0.2\n";
    for (const Code& c : codes)
        text += QStringLiteral("barcode x=%1 y=%2 width=%3 height=%4 symbology=CODE128 value=\"%5\"\n")
                    .arg(c.x)
                    .arg(c.y)
                    .arg(c.width)
                    .arg(c.height)
                    .arg(QLatin1String(c.data))
                    .toUtf8();
    const int quietModules = 10; // Code 128's quiet zone on either side

    for (const int dpi : {203, 300}) {
        SCOPED_TRACE(dpi);
        TempDir dir;
        const QString pdf = renderAt(dir, text, dpi);
        ASSERT_FALSE(pdf.isEmpty());
        const QImage page = PdfProbe::render(pdf, dpi, false);
        ASSERT_NEAR(page.width(), dots(100, dpi), 1);
        // Four pixels to the dot: every edge must fall on a multiple of four.
        const QImage fine = PdfProbe::render(pdf, dpi * 4, false);
        for (int i = 0; i < int(std::size(codes)); ++i) {
            const Code& c = codes[i];
            SCOPED_TRACE(c.data);
            // The box is rounded inwards to the dots that lie wholly inside it. For the first code
            // at 203 dpi the left edge at 5.3 mm is 42.4, so 43, and the right edge at 35.3 mm is
            // 282.1, so 282, which leaves 239 dots.
            const int left = int(std::ceil((c.x + offsetX) * dpi / 25.4));
            const int boxDots = int(std::floor((c.x + offsetX + c.width) * dpi / 25.4)) - left;
            const int row = dots(c.y + offsetY + c.height * 0.3, dpi); // through the bars, above the text
            const Measure m = measure(runsAlong(page, QPoint(left, row), QPoint(1, 0), boxDots));
            // Stops here if no bar was found, since the module width is a divisor further down.
            ASSERT_GT(m.narrowest, 0);
            EXPECT_TRUE(m.wholeModules);
            EXPECT_LE(m.widest, 4) << "Code 128 has no element wider than four modules";
            // The widest module that fits with the quiet zones, centred.
            const int total = m.modules + 2 * quietModules;
            // Together with the next check this pins the largest whole module. A symbol of 57
            // modules, for example, makes 77 with its quiet zones: in 239 dots, 3 dots per module
            // take 231 and 4 would take 308.
            EXPECT_LE(total * m.narrowest, boxDots);
            EXPECT_GT(total * (m.narrowest + 1), boxDots);
            // Compares the light margin left and right of the bars beyond the quiet zones. One dot
            // of difference is allowed, because an odd number of spare dots cannot be halved.
            EXPECT_LE(
                std::abs((m.first - quietModules * m.narrowest) - (boxDots - 1 - m.last - quietModules * m.narrowest)),
                1);
            std::printf("[ figures  ] %d dpi, %s in %g mm: module %d dots, %d modules, box %d dots\n", dpi,
                        qPrintable(scanned.at(i)), c.width, m.narrowest, total, boxDots);

            // The same row at four times the resolution; the added 2 puts the line in the middle
            // of the dot's four pixel rows, away from its edges.
            const QList<PixelRun> fineRuns = runsAlong(fine, QPoint(left * 4, row * 4 + 2), QPoint(1, 0), boxDots * 4);
            // Without this an empty list would skip the loop and pass unnoticed.
            ASSERT_FALSE(fineRuns.isEmpty());
            for (const PixelRun& r : fineRuns) {
                EXPECT_EQ((left * 4 + r.start) % 4, 0) << "edge off the dot grid at " << r.start;
                EXPECT_EQ(r.length % (4 * m.narrowest), 0);
            }
        }
        // Both lists are sorted, so the order in which the codes are found on the page does not
        // matter, while a missing, extra or misread one still fails.
        QStringList found = PdfProbe::barcodesIn(page, 3);
        found.sort();
        QStringList expected = scanned;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

// Not even one dot per module: the label is refused as a whole, before
// anything is written, and the reason is logged.
TEST(WholeDots, ABoxTooSmallForOneDotPerModuleRefusesTheLabel)
{
    // A barcode statement, the resolution to render it for, and whether a label should come out.
    struct Case {
        const char* what;
        const char* element;
        int dpi;
        bool printed;
    };
    // Most rows come as a refused case and a near neighbour that fits. In the QR pair, 3 mm at 203
    // dpi leave 23 whole dots and 4 mm leave 31; the smallest QR code needs 21 modules plus 4 of
    // quiet zone on either side, 29 in all. The sideways row has 30 mm along the bars, the same
    // room as the first row.
    const Case cases[] = {
        {"20 characters in 30 mm at 203 dpi",
         "barcode x=5 y=5 width=30 height=15 symbology=CODE128 value=KD40000123-FIL-4711X", 203, false},
        {"the same at 300 dpi fits at one dot",
         "barcode x=5 y=5 width=30 height=15 symbology=CODE128 value=KD40000123-FIL-4711X", 300, true},
        {"a code too low for its text", "barcode x=5 y=5 width=60 height=1 symbology=CODE128 value=4711", 203, false},
        {"the same without text", "barcode x=5 y=5 width=60 height=1 symbology=CODE128 hrt=no value=4711", 203, true},
        {"QR code in 3 mm", "barcode x=5 y=5 width=3 height=30 symbology=QRCODE value=4711", 203, false},
        {"QR code in 4 mm", "barcode x=5 y=5 width=4 height=30 symbology=QRCODE value=4711", 203, true},
        {"sideways: the height is the code's width",
         "barcode x=5 y=5 width=15 height=30 rotate=90 symbology=CODE128 value=KD40000123-FIL-4711X", 203, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that the log holds this case's entries alone and no
        // PDF is left from an earlier one.
        TempDir dir;
        QString message;
        const QString pdf =
            renderAt(dir, QByteArray("label width=100 height=50\n") + c.element + "\n", c.dpi, &message);
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG")));
        if (c.printed) {
            ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
            // A label that fits leaves neither a message nor a log entry behind.
            EXPECT_TRUE(message.isEmpty());
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
            const QImage page = PdfProbe::render(pdf, c.dpi, false);
            EXPECT_EQ(PdfProbe::barcodesIn(page, 4).size(), 1);
            continue;
        }
        EXPECT_TRUE(pdf.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("label-%1.pdf").arg(c.dpi))));
        // The message is the short form and names the log; the resolution is found only in the log
        // entry.
        EXPECT_EQ(message, QStringLiteral("Strichcode passt nicht in sein Feld – kein Etikett gedruckt "
                                          "(Einzelheiten in FEHLER.LOG)"));
        // One line break stands for one entry: a refusal is logged once. The log was read before
        // the Print call below, so whatever that adds is not counted.
        EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("passt bei %1 dpi nicht in sein Feld").arg(c.dpi)))
            << log.toStdString();

        // Without a printer the label is not kept as REPORT.PRN either.
        RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
        r.PrinterDevice().SetPrinterToDefault();
        // Print is given no resolution here, unlike renderToPdf, so it is compared only with cases
        // refused at 203 dpi. At present these are all the refused rows.
        if (c.dpi == 203) {
            EXPECT_FALSE(r.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                                 QStringLiteral("Druck Etikett ...")));
            EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));
            // Both ways of output must give the same reason.
            EXPECT_EQ(r.lastMessage(), message);
        }
    }
}

// module= asks for a width; it is rounded to whole dots, and narrowed to
// the widest that fits when it does not.
TEST(WholeDots, TheTemplatesModuleWidthInWholeDots)
{
    // A wanted module width and the dots that should come of it.
    struct Case {
        double module; // mm
        double width; // of the box, mm
        int dpi;
        int expected; // dots; 0: as wide as fits
    };
    // 0.5 mm are 4.0 dots at 203 dpi and 5.9 at 300, giving 4 and 6; 0.25 mm give 2. 0.05 mm are
    // 0.4 dots, which would round to none, so the lower limit of 1 applies. 2 mm would be 16 dots,
    // of which the 30 mm box holds only 14 modules, so that row expects the widest that fits.
    const Case cases[] = {
        {0.5, 80, 203, 4}, {0.5, 80, 300, 6}, {0.25, 80, 203, 2}, {0.05, 80, 203, 1}, {2.0, 30, 203, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.module << " mm in " << c.width << " mm at " << c.dpi);
        TempDir dir;
        const QString pdf = renderAt(dir,
                                     QStringLiteral("label width=100 height=40\nbarcode x=5 y=5 width=%1 height=30 "
                                                    "symbology=CODE128 module=%2 value=4711\n")
                                         .arg(c.width)
                                         .arg(c.module)
                                         .toUtf8(),
                                     c.dpi);
        ASSERT_FALSE(pdf.isEmpty());
        const QImage page = PdfProbe::render(pdf, c.dpi, false);
        // The box is rounded inwards as in the Code 128 test, here without an offset.
        const int left = int(std::ceil(5 * c.dpi / 25.4));
        const int boxDots = int(std::floor((5 + c.width) * c.dpi / 25.4)) - left;
        const Measure m = measure(runsAlong(page, QPoint(left, dots(10, c.dpi)), QPoint(1, 0), boxDots));
        EXPECT_TRUE(m.wholeModules);
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG")));
        // The wanted width was kept, and rounding it to dots, even up to 1, is not worth a log
        // entry.
        if (c.expected > 0) {
            EXPECT_EQ(m.narrowest, c.expected);
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        } else {
            // The 20 are the quiet zones, 10 modules on either side: this width fits and one dot
            // more would not.
            EXPECT_EQ((m.modules + 20) * m.narrowest <= boxDots && (m.modules + 20) * (m.narrowest + 1) > boxDots,
                      true);
            // Unlike a code that does not fit at all, a narrowed one is still printed. The log
            // then names the width in dots that was used.
            EXPECT_TRUE(
                log.contains(QStringLiteral("passt nicht in sein Feld, gedruckt mit %1 Punkten").arg(m.narrowest)))
                << log.toStdString();
        }
        EXPECT_EQ(PdfProbe::barcodesIn(page, 3), QStringList{QStringLiteral("4711")});
    }
}

// 2-D codes: square modules of whole dots, the largest that fit, centred.
TEST(WholeDots, TwoDimensionalCodesHaveSquareWholeDotModules)
{
    // The quiet zone differs by symbology and is needed to work out how large the modules could
    // have been.
    struct Case {
        const char* symbology;
        double width, height; // mm
        int quiet; // modules of quiet zone on either side
        bool scans; // zbar reads it
    };
    // The two QR boxes are limited by different sides, the first by its width and the second by
    // its height, so both directions are tried.
    const Case cases[] = {
        {"QRCODE", 20, 50, 4, true},
        {"QRCODE", 50, 23, 4, true},
        {"DATAMATRIX", 15, 15, 1, false},
    };
    for (const int dpi : {203, 300}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.symbology << " " << c.width << "x" << c.height << " at " << dpi);
            TempDir dir;
            const QString pdf = renderAt(dir,
                                         QStringLiteral("label width=60 height=60\nbarcode x=5 y=5 width=%1 height=%2 "
                                                        "symbology=%3 value=\"Filiale 4711\"\n")
                                             .arg(c.width)
                                             .arg(c.height)
                                             .arg(QLatin1String(c.symbology))
                                             .toUtf8(),
                                         dpi);
            ASSERT_FALSE(pdf.isEmpty());
            const QImage page = PdfProbe::render(pdf, dpi, false);
            // Serves as the top edge too, since x and y are both 5 mm and there is no offset. At
            // 203 dpi it is 40, and a box of 20 x 50 mm becomes 159 x 399 dots.
            const int left = int(std::ceil(5 * dpi / 25.4));
            const int w = int(std::floor((5 + c.width) * dpi / 25.4)) - left;
            const int h = int(std::floor((5 + c.height) * dpi / 25.4)) - left;
            // Every row and every column through the symbol: runs of whole
            // modules, the same module across and down.
            auto lines = [&](bool rows) {
                // Measures each pixel row or column of the box. Each line begins at the box edge,
                // so first and last can be compared between lines.
                QList<Measure> all;
                for (int k = 0; k < (rows ? h : w); ++k) {
                    const Measure m = rows ? measure(runsAlong(page, QPoint(left, left + k), QPoint(1, 0), w))
                                           : measure(runsAlong(page, QPoint(left + k, left), QPoint(0, 1), h));
                    // Leaves out the lines through the quiet zones and the spare margin, whose
                    // narrowest of 0 would otherwise become the module width.
                    if (m.narrowest > 0)
                        all.append(m);
                }
                return all;
            };
            const QList<Measure> rows = lines(true);
            const QList<Measure> columns = lines(false);
            ASSERT_FALSE(rows.isEmpty());
            ASSERT_FALSE(columns.isEmpty());
            // The module is the smallest run over all lines, as a single line need not contain
            // one: a solid edge of a Data Matrix code is one long run. The same loop gathers the
            // symbol's outer edges.
            int module = rows.first().narrowest;
            int first = w, last = 0, top = columns.first().first, bottom = 0;
            for (const Measure& m : rows) {
                module = std::min(module, m.narrowest);
                first = std::min(first, m.first);
                last = std::max(last, m.last);
            }
            // Taken separately from the columns, so that a code stretched in one direction shows
            // up as two different widths.
            int moduleDown = columns.first().narrowest;
            for (const Measure& m : columns) {
                moduleDown = std::min(moduleDown, m.narrowest);
                top = std::min(top, m.first);
                bottom = std::max(bottom, m.last);
            }
            std::printf("[ figures  ] %d dpi, %s in %g x %g mm: module %d x %d dots\n", dpi, c.symbology, c.width,
                        c.height, module, moduleDown);
            EXPECT_EQ(module, moduleDown) << "square modules";
            // A line with no single module in it has a wider narrowest run, so this asks for a
            // multiple of the module and not for the same value.
            for (const QList<Measure>* set : {&rows, &columns}) {
                for (const Measure& m : *set)
                    EXPECT_EQ(m.narrowest % module, 0);
            }
            // The symbol's extent in modules with its quiet zones. A QR code of 21 modules counts
            // 29: in 159 x 399 dots a module of 5 takes 145, while 6 would take 174.
            const int wide = (last - first + 1) / module + 2 * c.quiet;
            const int high = (bottom - top + 1) / module + 2 * c.quiet;
            EXPECT_EQ((last - first + 1) % module, 0);
            EXPECT_EQ((bottom - top + 1) % module, 0);
            EXPECT_TRUE(wide * module <= w && high * module <= h);
            // Overflow on one side is enough to rule out the larger module, because modules are
            // square and the longer side of the box may have room left.
            EXPECT_TRUE(wide * (module + 1) > w || high * (module + 1) > h)
                << "one dot more per module would have fitted";
            // As with the bars, an odd number of spare dots leaves one side a dot wider.
            EXPECT_LE(std::abs(first - (w - 1 - last)), 1) << "centred across";
            EXPECT_LE(std::abs(top - (h - 1 - bottom)), 1) << "centred down";
            if (c.scans) {
                EXPECT_EQ(PdfProbe::barcodesIn(page, 3), QStringList{QStringLiteral("Filiale 4711")});
            }
        }
    }
}
