// Labels rendered to PDF and read back as a person (pdftotext) and a
// scanner (zbarimg) would read them.

#include "ArtpFixture.h"
#include "LabelFields.h"
#include "PdfProbe.h"
#include "PrintRecord.h"
#include "RpReport.h"
#include "TempDir.h"
#include "TemplateParser.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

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

const QHash<QString, QString> kBranch = {
    {QStringLiteral("KUNR"), QStringLiteral("40000123")},   {QStringLiteral("FINR"), QStringLiteral("4711")},
    {QStringLiteral("NAME"), QStringLiteral("Filiale Domplatte")}, {QStringLiteral("STRASSE"), QStringLiteral("Domkloster 4")},
    {QStringLiteral("PLZ"), QStringLiteral("50668")},       {QStringLiteral("ORT"), QStringLiteral("Köln-Mitte")},
    {QStringLiteral("DI"), QStringLiteral("Dienstag früh bis 9 Uhr")}, {QStringLiteral("TDI"), QStringLiteral("T17")},
};

QString defaultTemplate()
{
    return QStringLiteral(REPORT_SOURCE_DIR "/Label.RPT");
}

// Renders a template text with the sample variables and branch; returns the PDF path.
QString render(const TempDir& dir, const QString& templatePath)
{
    writeArtp(dir.path(), kBranch);
    RpReport r(templatePath, dir.path());
    for (const auto& [name, value] : kVariables)
        r.SetVariableValue(name, value);
    const QString pdf = dir.file(QStringLiteral("label.pdf"));
    EXPECT_TRUE(r.IsValid());
    EXPECT_TRUE(r.renderToPdf(pdf));
    r.Close();
    return pdf;
}

QString renderText(const TempDir& dir, const QByteArray& templateText)
{
    dir.write(QStringLiteral("Label.RPT"), templateText);
    return render(dir, dir.file(QStringLiteral("Label.RPT")));
}

QRectF pointsOf(Millimetres x, Millimetres y, Millimetres w, Millimetres h)
{
    return QRectF(mmToPt(x.value()), mmToPt(y.value()), mmToPt(w.value()), mmToPt(h.value()));
}

} // namespace

TEST(DefaultLabel, PrintsEveryVariableAndTheBranchWhereTheTemplatePutsThem)
{
    TempDir dir;
    const QString pdf = render(dir, defaultTemplate());
    const QList<PdfWord> words = PdfProbe::words(pdf);
    ASSERT_FALSE(words.isEmpty());

    QString reason;
    const auto label = TemplateParser::load(defaultTemplate(), &reason);
    ASSERT_TRUE(label) << reason.toStdString();
    EXPECT_EQ(label->width.value(), 100);
    EXPECT_EQ(label->height.value(), 150);

    LabelFields fields;
    for (const auto& [name, value] : kVariables)
        fields.setVariable(name, value);
    bool found = false;
    fields.setArtpRecord(PrintRecord::read(dir.path(), &found));
    ASSERT_TRUE(found);

    QString allPlaceholders;
    for (const LabelElement& element : label->elements) {
        const auto* text = std::get_if<TextElement>(&element);
        if (!text)
            continue;
        allPlaceholders += text->text;
        // Every word of the element's text lies inside the element's box
        // (1 mm of slack for the glyphs' own bounds).
        const QRectF box = pointsOf(text->x, text->y, text->width, text->height).adjusted(-2.8, -2.8, 2.8, 2.8);
        for (const QString& word : fields.expand(text->text).split(u' ', Qt::SkipEmptyParts)) {
            const bool placed = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
                return w.text == word && box.contains(w.box.center());
            });
            EXPECT_TRUE(placed) << "\"" << word.toStdString() << "\" of " << text->text.toStdString();
        }
    }
    for (const QString& name : LabelFields::variableNames())
        EXPECT_TRUE(allPlaceholders.contains(u'{' + name)) << name.toStdString();
    for (const char* field : {"FINR", "NAME", "STRASSE", "PLZ", "ORT"})
        EXPECT_TRUE(allPlaceholders.contains(QStringLiteral("{ARTP.") + QLatin1String(field))) << field;
}

TEST(DefaultLabel, BarcodeReadsTheBranchNumber)
{
    TempDir dir;
    EXPECT_EQ(PdfProbe::barcodes(render(dir, defaultTemplate())), QStringList{QStringLiteral("4711")});
}

TEST(LabelPdf, BarcodesOfOtherSymbologiesScan)
{
    struct Case {
        const char* symbology;
        const char* data;
        const char* scanned;
        const char* box; // x y width height
    };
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
        const QString pdf = renderText(
            dir, QStringLiteral("label width=100 height=60\nbarcode %1 symbology=%2 value=\"%3\"\n")
                     .arg(QLatin1String(c.box), QLatin1String(c.symbology), QString::fromUtf8(c.data))
                     .toUtf8());
        EXPECT_EQ(PdfProbe::barcodes(pdf), QStringList{QString::fromUtf8(c.scanned)});
    }
}

TEST(LabelPdf, ShapesAndImagesLandWherePlaced)
{
    TempDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.file(QStringLiteral("LOGO.PNG"))));
    const QString pdf = renderText(dir,
                                   "label width=100 height=60\n"
                                   "box x=10 y=10 width=20 height=10 fill=yes\n"
                                   "box x=40 y=10 width=20 height=10 thickness=1\n"
                                   "line x1=10 y1=40 x2=90 y2=40 thickness=1\n"
                                   "image x=70 y=5 width=20 height=20 file=logo.png\n");
    // 254 dpi: one pixel is a tenth of a millimetre.
    const QImage page = PdfProbe::render(pdf, 254);
    ASSERT_NEAR(page.width(), 1000, 2);
    ASSERT_NEAR(page.height(), 600, 2);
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
        const bool close = std::abs(got.red() - p.colour.red()) < 60 && std::abs(got.green() - p.colour.green()) < 60 &&
                           std::abs(got.blue() - p.colour.blue()) < 60;
        EXPECT_TRUE(close) << p.what << ": " << got.name().toStdString();
    }
}

TEST(LabelPdf, OffsetShiftsEverything)
{
    auto wordBox = [](const QByteArray& offset) {
        TempDir dir;
        const QString pdf = renderText(dir, "label width=100 height=60\n" + offset +
                                                "text x=10 y=10 width=50 height=10 size=14 value=\"{VTOUR}\"\n"
                                                "barcode x=10 y=25 width=60 height=25 symbology=CODE128 value=\"{VTOUR}\"\n");
        const auto words = PdfProbe::words(pdf);
        EXPECT_EQ(PdfProbe::barcodes(pdf), QStringList{QStringLiteral("T17")});
        return words.isEmpty() ? QRectF() : words.first().box;
    };
    const QRectF plain = wordBox("");
    const QRectF shifted = wordBox("offset x=5 y=-3.5\n");
    ASSERT_FALSE(plain.isNull());
    EXPECT_NEAR(shifted.left() - plain.left(), mmToPt(5), 0.5);
    EXPECT_NEAR(shifted.top() - plain.top(), mmToPt(-3.5), 0.5);
}

TEST(LabelPdf, TextAlignsInItsBox)
{
    TempDir dir;
    const QString pdf = renderText(dir,
                                   "label width=100 height=60\n"
                                   "text x=10 y=5 width=80 height=8 align=left value=\"links\"\n"
                                   "text x=10 y=15 width=80 height=8 align=centre value=\"mitte\"\n"
                                   "text x=10 y=25 width=80 height=8 align=right value=\"rechts\"\n");
    QHash<QString, QRectF> boxes;
    for (const PdfWord& w : PdfProbe::words(pdf))
        boxes.insert(w.text, w.box);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_NEAR(boxes[QStringLiteral("links")].left(), mmToPt(10), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("mitte")].center().x(), mmToPt(50), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("rechts")].right(), mmToPt(90), 1.5);
    EXPECT_NEAR(boxes[QStringLiteral("mitte")].top(), mmToPt(15), 1.5);
}

TEST(LabelPdf, BarcodesFillTheirBox)
{
    struct Case {
        const char* symbology;
        double x, y, width, height; // mm
        double minSpanX, minSpanY;  // share of the box the dark modules cover
        bool square;
    };
    const Case cases[] = {
        {"CODE128", 10, 10, 80, 30, 0.6, 0.6, false}, // bars stretched over the whole box, quiet zones inside
        {"QRCODE", 40, 5, 20, 50, 0.7, 0.2, true},    // fitted into the width, centred, kept square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        TempDir dir;
        const QString pdf = renderText(dir, QStringLiteral("label width=100 height=60\nbarcode x=%1 y=%2 width=%3 height=%4 "
                                                           "symbology=%5 hrt=no value=4711\n")
                                                .arg(c.x).arg(c.y).arg(c.width).arg(c.height)
                                                .arg(QLatin1String(c.symbology))
                                                .toUtf8());
        const QImage page = PdfProbe::render(pdf, 254);
        const double perMm = page.width() / 100.0;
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
