// Labels rendered to PDF and read back as a person (pdftotext) and a
// scanner (zbarimg) would read them.

#include "report/LabelFields.h"
#include "report/PrintRecord.h"
#include "report/RpReport.h"
#include "report/TemplateParser.h"
#include "tests/report/ArtpFixture.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>

#include <gtest/gtest.h>

using namespace report;

namespace {

// The label cycle's ten variables as it sets them: widths as stored.
const QList<QPair<QString, QString>> kVariables = {
    {QStringLiteral("VKUNR"), QStringLiteral("  40000123")},
    {QStringLiteral("VNAME"), QStringLiteral("Kiosk Am Markt      ")},
    {QStringLiteral("VSTRASSE"), QStringLiteral("Hauptstraße 5       ")},
    {QStringLiteral("VPLZ"), QStringLiteral("50667 ")},
    {QStringLiteral("VORT"), QStringLiteral("Köln                ")},
    {QStringLiteral("VLANGFINR"), QStringLiteral("3")},
    {QStringLiteral("VKURZ"), QStringLiteral("MARKTKIOSK     ")},
    {QStringLiteral("VBE"), QStringLiteral("Dienstag früh bis 9 Uhr                 ")},
    {QStringLiteral("VTOUR"), QStringLiteral("T17")},
    {QStringLiteral("Gewicht"), QStringLiteral("12.34 kg")},
};

// The branch record that render() writes to disk and the tests read back. NAME, STRASSE, PLZ and
// ORT differ from VNAME, VSTRASSE, VPLZ and VORT on purpose of the checks: 50668 here against
// 50667 there shows which of the two sources a printed word came from. FINR is what the barcode
// tests expect to scan, so a change of 4711 has to be carried into them.
const QHash<QString, QString> kBranch = {
    {QStringLiteral("KUNR"), QStringLiteral("40000123")},
    {QStringLiteral("FINR"), QStringLiteral("4711")},
    {QStringLiteral("NAME"), QStringLiteral("Filiale Domplatte")},
    {QStringLiteral("STRASSE"), QStringLiteral("Domkloster 4")},
    {QStringLiteral("PLZ"), QStringLiteral("50668")},
    {QStringLiteral("ORT"), QStringLiteral("Köln-Mitte")},
    {QStringLiteral("DI"), QStringLiteral("Dienstag früh bis 9 Uhr")},
    {QStringLiteral("TDI"), QStringLiteral("T17")},
};

// REPORT_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to the
// file name at compile time. The test thus renders the template in the source tree and not a copy
// of it.
QString defaultTemplate() { return QStringLiteral(REPORT_SOURCE_DIR "/Label.RPT"); }

// Renders a template text with the sample variables and branch; returns the PDF path.
QString render(const TempDir& dir, const QString& templatePath)
{
    // The record is written before the report is created, so it is in place whenever RpReport
    // looks into the directory it is given.
    writeArtp(dir.path(), kBranch);
    RpReport r(templatePath, dir.path());
    for (const auto& [name, value] : kVariables)
        r.SetVariableValue(name, value);
    const QString pdf = dir.file(QStringLiteral("label.pdf"));
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // a QString cannot do. After a failure the caller therefore still gets the path and goes on
    // with its own checks.
    EXPECT_TRUE(r.IsValid());
    EXPECT_TRUE(r.renderToPdf(pdf));
    r.Close();
    return pdf;
}

// Writes the text as Label.RPT into the test's own directory and renders it from there, so files
// that the template names, such as logo.png, can lie beside it. The returned PDF is in the same
// directory, which is why callers hold on to dir while they read it.
QString renderText(const TempDir& dir, const QByteArray& templateText)
{
    dir.write(QStringLiteral("Label.RPT"), templateText);
    return render(dir, dir.file(QStringLiteral("Label.RPT")));
}

// Turns a box given as in the template into points, the unit of PdfWord::box, with the origin at
// the top left in both. 100 mm become 100 * 72 / 25.4 = 283.5 points.
QRectF pointsOf(Millimetres x, Millimetres y, Millimetres w, Millimetres h)
{
    return QRectF(mmToPt(x.value()), mmToPt(y.value()), mmToPt(w.value()), mmToPt(h.value()));
}

} // namespace

// The expected places come from the template itself: it is parsed a second time, its texts are
// expanded with the same variables and record, and the words are looked up in the PDF. Moving an
// element in Label.RPT therefore needs no change here, while a new label size, a dropped
// placeholder or a name without shrinking does.
TEST(DefaultLabel, PrintsEveryVariableAndTheBranchWhereTheTemplatePutsThem)
{
    TempDir dir;
    const QString pdf = render(dir, defaultTemplate());
    const QList<PdfWord> words = PdfProbe::words(pdf);
    // An empty list also stands for a PDF that was not written or a pdftotext that did not run, so
    // the test stops here instead of reporting each word as misplaced.
    ASSERT_FALSE(words.isEmpty());

    QString reason;
    const auto label = TemplateParser::load(defaultTemplate(), &reason);
    ASSERT_TRUE(label) << reason.toStdString();
    EXPECT_EQ(label->width.value(), 100);
    EXPECT_EQ(label->height.value(), 150);

    // Filled with the same values as the report in render(), as the expanded texts below are
    // compared with what that report printed.
    LabelFields fields;
    for (const auto& [name, value] : kVariables)
        fields.setVariable(name, value);
    bool found = false;
    fields.setArtpRecord(PrintRecord::read(dir.path(), &found));
    // Without the record the expanded ARTP fields would not be those on the label, and the
    // comparison below would mean nothing.
    ASSERT_TRUE(found);

    QString allPlaceholders;
    for (const LabelElement& element : label->elements) {
        // Elements are a variant, and get_if yields null for the kinds that are not text. Those
        // are passed over; the barcode has a test of its own.
        const auto* text = std::get_if<TextElement>(&element);
        if (!text)
            continue;
        // Collected unexpanded, because the loops further down search for the placeholders by name
        // and not for their values.
        allPlaceholders += text->text;
        // Every word of the element's text lies inside the element's box
        // (1 mm of slack for the glyphs' own bounds).
        const QRectF box = pointsOf(text->x, text->y, text->width, text->height).adjusted(-2.8, -2.8, 2.8, 2.8);
        // The values are padded, so "Kiosk Am Markt" with its trailing blanks must give three
        // words and no empty ones. pdftotext reports single words too, hence the comparison word
        // by word. Testing position along with text matters for words that occur more than once on
        // the label: one of them has to lie in this very box.
        for (const QString& word : fields.expand(text->text).split(u' ', Qt::SkipEmptyParts)) {
            const bool placed = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
                return w.text == word && box.contains(w.box.center());
            });
            EXPECT_TRUE(placed) << "\"" << word.toStdString() << "\" of " << text->text.toStdString();
        }
    }
    // The closing brace is left out of the search so that a placeholder with a modifier counts as
    // well: "{VKUNR" is found in both {VKUNR} and {VKUNR:trim}.
    for (const QString& name : LabelFields::variableNames())
        EXPECT_TRUE(allPlaceholders.contains(u'{' + name)) << name.toStdString();
    for (const char* field : {"FINR", "NAME", "STRASSE", "PLZ", "ORT"})
        EXPECT_TRUE(allPlaceholders.contains(QStringLiteral("{ARTP.") + QLatin1String(field))) << field;

    // The day of printing, and names and day text shrunk rather than cut.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == today; }));
    for (const LabelElement& element : label->elements) {
        const auto* text = std::get_if<TextElement>(&element);
        // "NAME" is searched without a brace or prefix and so covers {VNAME} and {ARTP.NAME}
        // alike.
        if (text && (text->text.contains(QStringLiteral("NAME")) || text->text.contains(QStringLiteral("VKURZ")) ||
                     text->text.contains(QStringLiteral("VBE")))) {
            EXPECT_EQ(text->fit, TextFit::Shrink) << text->text.toStdString();
        }
    }
}

// Comparing with a list of one entry also demands that the page carries exactly one readable
// symbol, not just that 4711 is among them.
TEST(DefaultLabel, BarcodeReadsTheBranchNumber)
{
    TempDir dir;
    EXPECT_EQ(PdfProbe::barcodes(render(dir, defaultTemplate())), QStringList{QStringLiteral("4711")});
}

// Puts one barcode at a time on an otherwise empty label and scans it. The cases also cover the
// spellings a template may use for a symbology: the plain name, the name with BARCODE_ in front,
// lower case, and a number.
TEST(LabelPdf, BarcodesOfOtherSymbologiesScan)
{
    struct Case {
        const char* symbology;
        const char* data;
        const char* scanned;
        const char* box; // x y width height
    };
    // EANX gets twelve digits and scans as thirteen, as the check digit is added: 400638133393 has
    // the weighted sum 20 + 3 * 23 = 89, and 1 is missing to 90. In the QR case the bar after
    // {ARTP.PLZ} makes the padding visible: without :trim the field keeps a blank, so "50668 |" is
    // scanned. {VKUNR:trim} loses its two leading blanks.
    const Case cases[] = {
        {"CODE128", "{ARTP.FINR:trim}-{VTOUR}", "4711-T17", "x=10 y=10 width=80 height=25"},
        {"BARCODE_CODE39", "{ARTP.FINR:trim}", "4711", "x=10 y=10 width=80 height=25"},
        {"code93", "FIL 4711", "FIL 4711", "x=10 y=10 width=80 height=25"},
        {"EANX", "400638133393", "4006381333931", "x=20 y=10 width=60 height=30"},
        {"QRCODE", "Filiale {ARTP.FINR:trim} {ARTP.PLZ}|", "Filiale 4711 50668 |", "x=10 y=10 width=80 height=40"},
        {"58", "{VKUNR:trim}", "40000123", "x=40 y=5 width=20 height=50"}, // QR in a tall box: fitted, not stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        TempDir dir;
        const QString pdf =
            renderText(dir, QStringLiteral("label width=100 height=60\nbarcode %1 symbology=%2 value=\"%3\"\n")
                                .arg(QLatin1String(c.box), QLatin1String(c.symbology), QString::fromUtf8(c.data))
                                .toUtf8());
        EXPECT_EQ(PdfProbe::barcodes(pdf), QStringList{QString::fromUtf8(c.scanned)});
    }
}

TEST(LabelPdf, ShapesAndImagesLandWherePlaced)
{
    TempDir dir;
    // Twice as wide as high, so in the square box of 20 x 20 mm the picture can only become 20 x
    // 10 mm if its proportions are kept. Centred, it covers y from 10 to 20 mm, which the last
    // three probes rely on. The file is saved in capitals and named in small letters in the
    // template, so the lookup must ignore case.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.file(QStringLiteral("LOGO.PNG"))));
    const QString pdf = renderText(dir, "label width=100 height=60\n"
                                        "box x=10 y=10 width=20 height=10 fill=yes\n"
                                        "box x=40 y=10 width=20 height=10 thickness=1\n"
                                        "line x1=10 y1=40 x2=90 y2=40 thickness=1\n"
                                        "image x=70 y=5 width=20 height=20 file=logo.png\n");
    // 254 dpi: one pixel is a tenth of a millimetre.
    const QImage page = PdfProbe::render(pdf, 254);
    ASSERT_NEAR(page.width(), 1000, 2);
    ASSERT_NEAR(page.height(), 600, 2);
    // Taken from the real page width, since the rendered page may be a pixel or two off 1000.
    const double perMm = page.width() / 100.0;
    struct Probe {
        double x, y; // mm
        QColor colour;
        const char* what;
    };
    const Probe probes[] = {
        {20, 15, Qt::black, "inside the filled box"},
        {9, 15, Qt::white, "left of the filled box"},
        {50, 15, Qt::white, "inside the framed box"},
        {40, 15, Qt::black, "on the frame's left edge"},
        {60, 20, Qt::black, "on the frame's bottom right corner"},
        {50, 40, Qt::black, "on the line"},
        {50, 41.5, Qt::white, "below the line"},
        {80, 15, Qt::red, "the image's centre (2:1 fitted into 20 x 20)"},
        {80, 9, Qt::white, "above the fitted image"},
        {71, 15, Qt::red, "the image's left end"},
    };
    for (const Probe& p : probes) {
        const QColor got = page.pixelColor(int(p.x * perMm), int(p.y * perMm));
        // Each channel may be off by 60 of 255, which leaves room for antialiased edges and colour
        // conversion yet keeps black, white and red well apart.
        const bool close = std::abs(got.red() - p.colour.red()) < 60 && std::abs(got.green() - p.colour.green()) < 60 &&
                           std::abs(got.blue() - p.colour.blue()) < 60;
        EXPECT_TRUE(close) << p.what << ": " << got.name().toStdString();
    }
}

TEST(LabelPdf, OffsetShiftsEverything)
{
    // Renders the same label with the given offset line put in and returns the box of the first
    // word, or a null rectangle if there is none. The barcode is scanned on each call, so it has
    // to stay readable after the shift too.
    auto wordBox = [](const QByteArray& offset) {
        TempDir dir;
        const QString pdf =
            renderText(dir, "label width=100 height=60\n" + offset +
                                "text x=10 y=10 width=50 height=10 size=14 value=\"{VTOUR}\"\n"
                                "barcode x=10 y=25 width=60 height=25 symbology=CODE128 value=\"{VTOUR}\"\n");
        const auto words = PdfProbe::words(pdf);
        EXPECT_EQ(PdfProbe::barcodes(pdf), QStringList{QStringLiteral("T17")});
        return words.isEmpty() ? QRectF() : words.first().box;
    };
    const QRectF plain = wordBox("");
    const QRectF shifted = wordBox("offset x=5 y=-3.5\n");
    ASSERT_FALSE(plain.isNull());
    // A positive x moves to the right by 5 mm = 14.2 points, a negative y moves up by 3.5 mm = 9.9
    // points. Only the difference between the two renderings counts, so the font's own bounds drop
    // out.
    EXPECT_NEAR(shifted.left() - plain.left(), mmToPt(5), 0.5);
    EXPECT_NEAR(shifted.top() - plain.top(), mmToPt(-3.5), 0.5);
}

TEST(LabelPdf, TextAlignsInItsBox)
{
    TempDir dir;
    const QString pdf = renderText(dir, "label width=100 height=60\n"
                                        "text x=10 y=5 width=80 height=8 align=left value=\"links\"\n"
                                        "text x=10 y=15 width=80 height=8 align=centre value=\"mitte\"\n"
                                        "text x=10 y=25 width=80 height=8 align=right value=\"rechts\"\n");
    QHash<QString, QRectF> boxes;
    for (const PdfWord& w : PdfProbe::words(pdf))
        boxes.insert(w.text, w.box);
    // Has to stop the test if a word is missing, because operator[] below would insert an empty
    // rectangle for it and compare that.
    ASSERT_EQ(boxes.size(), 3);
    // The box runs from 10 to 90 mm, so its middle is at 50. The slack of 1.5 points, about half a
    // millimetre, is for the space around the glyphs.
    EXPECT_NEAR(boxes[QStringLiteral("links")].left(), mmToPt(10), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("mitte")].center().x(), mmToPt(50), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("rechts")].right(), mmToPt(90), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("mitte")].top(), mmToPt(15), 1.5);
}

// A long German name in boxes too narrow for it: cut at the box's edge,
// shrunk onto one line, or wrapped between words; never cut inside a word
// unless fit=cut asks for it.
TEST(LabelPdf, TextFitsItsBoxAsAsked)
{
    const QString name = QStringLiteral("Bäckerei und Konditorei Müller-Lüdenscheidt Größenwahn");
    const QStringList nameWords = name.split(u' ');
    struct Case {
        const char* what;
        const char* attributes; // all boxes at x=10 y=10
        double width, height; // mm
        int words; // how many of the name's words appear, from the start; -1 some but not all
        bool oneLine;
        bool smaller; // than at the given size
    };
    // The attributes have to begin with size=, because the first part up to a blank is cut out for
    // the reference text: "size=14 fit=shrink" gives "size=14". In the last case the height allows
    // one line only: 6 mm are 17 points, and two lines at the least size of 12 need at least 24.
    const Case cases[] = {
        {"shrink to fit", "size=14 fit=shrink", 90, 8, 5, true, true},
        {"shrink below the least size: whole words only", "size=14 fit=shrink min-size=10", 60, 8, -1, true, true},
        {"wrap between words", "size=12 fit=wrap", 45, 25, 5, false, false},
        {"wrap, then shrink", "size=14 fit=wrap", 45, 12, 5, false, true},
        {"wrap at the least size: the lines that fit", "size=14 fit=wrap min-size=12", 45, 6, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The same text at its size far below, as the measure of "smaller".
        const QString pdf = renderText(
            dir, QStringLiteral("label width=100 height=100\n"
                                "text x=10 y=10 width=%1 height=%2 %3 value=\"%4\"\n"
                                "text x=0 y=80 width=100 height=20 %5 value=\"Bäckerei\"\n")
                     .arg(c.width)
                     .arg(c.height)
                     .arg(QLatin1String(c.attributes), name, QString::fromLatin1(c.attributes).section(u' ', 0, 0))
                     .toUtf8());
        QList<PdfWord> inBox;
        double reference = 0;
        for (const PdfWord& w : PdfProbe::words(pdf)) {
            // Told apart by position, as "Bäckerei" is also the first word of the name. The boxes
            // under test end at 35 mm at the lowest (10 + 25) and the reference starts at 80, so
            // 70 mm lies between them.
            if (w.box.top() > mmToPt(70))
                reference = w.box.height();
            else
                inBox.append(w);
        }
        ASSERT_FALSE(inBox.isEmpty());
        const QRectF box = pointsOf(Millimetres(10), Millimetres(10), Millimetres(c.width), Millimetres(c.height))
                               .adjusted(-1, -1, 1, 1);
        QStringList seen;
        QSet<int> lines;
        for (const PdfWord& w : inBox) {
            seen << w.text;
            // Words on one line share font and size and so their top edge; rounded to whole
            // points, the number of different tops is the number of lines.
            lines.insert(qRound(w.box.top()));
            EXPECT_TRUE(box.contains(w.box)) << w.text.toStdString();
            if (c.smaller) {
                EXPECT_LT(w.box.height(), reference * 0.95) << w.text.toStdString();
            } else {
                EXPECT_NEAR(w.box.height(), reference, 0.5) << w.text.toStdString();
            }
        }
        // Whole words from the start, in order.
        ASSERT_LE(seen.size(), nameWords.size());
        // A word cut in two, left out in the middle or out of order makes this differ from the
        // beginning of the name.
        EXPECT_EQ(seen, nameWords.mid(0, seen.size()));
        if (c.words >= 0) {
            EXPECT_EQ(seen.size(), c.words);
        } else {
            EXPECT_LT(seen.size(), nameWords.size());
        }
        EXPECT_EQ(lines.size() == 1, c.oneLine) << lines.size();
    }
}

// fit=cut, the default: one line at its size, cut off at the box's right edge.
TEST(LabelPdf, CutTextEndsAtItsBox)
{
    TempDir dir;
    const QString pdf = renderText(dir, "label width=100 height=30\n"
                                        "text x=10 y=10 width=40 height=8 size=14 "
                                        "value=\"Bäckerei und Konditorei Müller-Lüdenscheidt\"\n");
    // The box covers y from 10 to 18 mm, which are the rows 100 to 179 scanned below. Its right
    // edge at 10 + 40 = 50 mm is pixel 500, and one more is allowed for rounding. The lower bound
    // of 480 makes sure that the text was cut and not shrunk or ended at an earlier word.
    const QImage page = PdfProbe::render(pdf, 254, false); // a tenth of a millimetre per pixel
    int rightmost = 0;
    for (int y = 100; y < 180; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 480) << "the text reaches the box's edge";
    EXPECT_LE(rightmost, 501) << "and stops there";
}

// rotate= turns an element's content clockwise inside its box: read back
// from the PDF, the words run downwards at 90, upside down at 180, upwards
// at 270, and a barcode's text lies beside its bars on the turned bottom.
TEST(LabelPdf, RotationTurnsTextAndBarcodes)
{
    struct Case {
        int degrees;
        QPointF next; // where "T17" lies seen from "Tour": direction of reading
        QPointF below; // where a barcode's text lies seen from the box's centre
    };
    // Directions on the page with y growing downwards: {0, 1} is down and {-1, 0} is left. Turned
    // clockwise by 90 degrees, text reads downwards and its bottom side faces left.
    const Case cases[] = {
        {0, {1, 0}, {0, 1}},
        {90, {0, 1}, {-1, 0}},
        {180, {-1, 0}, {0, -1}},
        {270, {0, -1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TempDir dir;
        // At 90 and 270 degrees the content lies across, so width and height of the boxes are
        // swapped to give it the same room as upright.
        const bool sideways = c.degrees % 180 != 0;
        // Boxes shaped for the turned content.
        const QString pdf = renderText(
            dir, QStringLiteral("label width=100 height=100\n"
                                "text x=5 y=5 width=%1 height=%2 size=14 rotate=%3 value=\"Tour {VTOUR}\"\n"
                                "barcode x=50 y=5 width=%4 height=%5 rotate=%3 symbology=CODE128 value=4711\n")
                     .arg(sideways ? 10 : 40)
                     .arg(sideways ? 40 : 10)
                     .arg(c.degrees)
                     .arg(sideways ? 25 : 45)
                     .arg(sideways ? 45 : 25)
                     .toUtf8());
        QHash<QString, QRectF> words;
        for (const PdfWord& w : PdfProbe::words(pdf))
            words.insert(w.text, w.box);
        ASSERT_TRUE(words.contains(QStringLiteral("Tour")) && words.contains(QStringLiteral("T17")) &&
                    words.contains(QStringLiteral("4711")))
            << words.keys().join(u',').toStdString();
        const QPointF reading = words[QStringLiteral("T17")].center() - words[QStringLiteral("Tour")].center();
        // The dot product with a unit vector is the length times the cosine of the angle between
        // them, so a cosine above 0.9 accepts up to about 25 degrees of deviation. The distance
        // itself does not matter.
        EXPECT_GT(QPointF::dotProduct(reading, c.next), 0.9 * std::hypot(reading.x(), reading.y()));
        const QRectF word = words[QStringLiteral("Tour")];
        EXPECT_EQ(word.height() > word.width(), sideways);
        const QRectF codeBox =
            pointsOf(Millimetres(50), Millimetres(5), Millimetres(sideways ? 25 : 45), Millimetres(sideways ? 45 : 25));
        const QPointF text = words[QStringLiteral("4711")].center() - codeBox.center();
        EXPECT_GT(QPointF::dotProduct(text, c.below), 0.9 * std::hypot(text.x(), text.y()));
        EXPECT_EQ(PdfProbe::barcodesIn(PdfProbe::render(pdf, 203, false), 3), QStringList{QStringLiteral("4711")});
    }
}

TEST(LabelPdf, BarcodesFillTheirBox)
{
    struct Case {
        const char* symbology;
        double x, y, width, height; // mm
        double minSpanX, minSpanY; // share of the box the dark modules cover
        bool square;
    };
    // For the QR code the shares follow from the square shape: at least 0.6 of the 20 mm width are
    // 12 mm, and 12 of 50 mm height are 0.24, hence the lower bound of 0.2. hrt=no keeps the text
    // line out of the dark area measured below.
    const Case cases[] = {
        {"CODE128", 10, 10, 80, 30, 0.6, 0.6, false}, // bars stretched over the whole box, quiet zones inside
        {"QRCODE", 40, 5, 20, 50, 0.6, 0.2, true}, // fitted into the width in whole dots, centred, kept square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        TempDir dir;
        const QString pdf =
            renderText(dir, QStringLiteral("label width=100 height=60\nbarcode x=%1 y=%2 width=%3 height=%4 "
                                           "symbology=%5 hrt=no value=4711\n")
                                .arg(c.x)
                                .arg(c.y)
                                .arg(c.width)
                                .arg(c.height)
                                .arg(QLatin1String(c.symbology))
                                .toUtf8());
        const QImage page = PdfProbe::render(pdf, 254);
        const double perMm = page.width() / 100.0;
        // Starts as a null rectangle, which a union ignores, so the first dark pixel sets it and
        // each further one widens it to the bounds of all dark pixels.
        QRect dark;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    dark |= QRect(x, y, 1, 1);
        const QRectF darkMm(dark.x() / perMm, dark.y() / perMm, dark.width() / perMm, dark.height() / perMm);
        EXPECT_TRUE(QRectF(c.x, c.y, c.width, c.height).adjusted(-0.2, -0.2, 0.2, 0.2).contains(darkMm));
        EXPECT_GE(darkMm.width(), c.minSpanX * c.width);
        EXPECT_GE(darkMm.height(), c.minSpanY * c.height);
        EXPECT_NEAR(darkMm.center().x(), c.x + c.width / 2, 0.5);
        EXPECT_NEAR(darkMm.center().y(), c.y + c.height / 2, 0.5);
        if (c.square) {
            EXPECT_NEAR(darkMm.width(), darkMm.height(), 0.3);
        }
    }
}
