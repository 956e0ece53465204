#include "report/TemplateParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

TEST(TemplateParser, ReadsEveryElementWithItsValues)
{
    const QString text = QStringLiteral(
        "# Kommentar\r\n"
        "LABEL width=100mm height=150\r\n"
        "\r\n"
        "offset x=-1.5 y=2mm\n"
        "text x=5 y=6 width=90 height=8 font=\"DejaVu Serif\" size=12.5 weight=bold italic=yes align=centre "
        "value=\"Tour \\\"{VTOUR}\\\" \\\\ {ARTP.FINR:trim}\"\n"
        "  barcode x=10 y=100 width=80 height=30 symbology=qrcode hrt=no value=\"{ARTP.FINR}\"\n"
        "barcode x=10 y=100 width=80 height=30 symbology=20 value=x\n"
        "line x1=1 y1=2 x2=3 y2=4\n"
        "box x=2 y=2 width=96 height=146 thickness=0.5 fill=yes\n"
        "image x=70 y=5 width=25 height=10 file=TORVA2.BMP\n"
        "text x=1 y=1 width=9 height=9 size=12 fit=shrink min-size=7.5 rotate=90 value=a\n"
        "text x=1 y=1 width=9 height=9 size=4 fit=wrap value=a\n"
        "barcode x=1 y=1 width=9 height=9 symbology=CODE128 module=0.25mm rotate=270 value=a\n"
        "line x1=1 y1=1 x2=2 y2=2 rotate=180\n");
    QString reason;
    const auto t = TemplateParser::parse(text, &reason);
    ASSERT_TRUE(t) << reason.toStdString();
    EXPECT_EQ(t->width.value(), 100);
    EXPECT_EQ(t->height.value(), 150);
    EXPECT_EQ(t->offsetX.value(), -1.5);
    EXPECT_EQ(t->offsetY.value(), 2);
    ASSERT_EQ(t->elements.size(), 10);

    const auto& txt = std::get<TextElement>(t->elements[0]);
    EXPECT_EQ(txt.font, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(txt.pointSize, 12.5);
    EXPECT_EQ(txt.weight, 700);
    EXPECT_TRUE(txt.italic);
    EXPECT_EQ(txt.align, TextAlign::Centre);
    EXPECT_EQ(txt.text, QStringLiteral("Tour \"{VTOUR}\" \\ {ARTP.FINR:trim}"));

    const auto& qr = std::get<BarcodeElement>(t->elements[1]);
    EXPECT_EQ(qr.symbology, 58); // zint's BARCODE_QRCODE
    EXPECT_FALSE(qr.showText);
    EXPECT_EQ(std::get<BarcodeElement>(t->elements[2]).symbology, 20); // BARCODE_CODE128
    EXPECT_TRUE(std::get<BarcodeElement>(t->elements[2]).showText);

    const auto& line = std::get<LineElement>(t->elements[3]);
    EXPECT_EQ(line.y2.value(), 4);
    EXPECT_EQ(line.thickness.value(), 0.3); // the default
    EXPECT_TRUE(std::get<BoxElement>(t->elements[4]).filled);
    EXPECT_EQ(std::get<ImageElement>(t->elements[5]).file, QStringLiteral("TORVA2.BMP"));

    // Defaults of the fitting and turning keywords, then given values.
    EXPECT_EQ(txt.fit, TextFit::Cut);
    EXPECT_EQ(txt.rotation, Rotation::None);
    EXPECT_FALSE(qr.module);
    const auto& shrink = std::get<TextElement>(t->elements[6]);
    EXPECT_EQ(shrink.fit, TextFit::Shrink);
    EXPECT_EQ(shrink.minPointSize, 7.5);
    EXPECT_EQ(shrink.rotation, Rotation::Quarter);
    const auto& wrap = std::get<TextElement>(t->elements[7]);
    EXPECT_EQ(wrap.fit, TextFit::Wrap);
    EXPECT_EQ(wrap.minPointSize, 4) << "the least size is never above the size";
    const auto& module = std::get<BarcodeElement>(t->elements[8]);
    ASSERT_TRUE(module.module);
    EXPECT_EQ(module.module->value(), 0.25);
    EXPECT_EQ(module.rotation, Rotation::ThreeQuarters);
    EXPECT_EQ(std::get<LineElement>(t->elements[9]).rotation, Rotation::Half);
}

TEST(TemplateParser, NamesTheLineOfAFault)
{
    QString reason;
    EXPECT_FALSE(TemplateParser::parse(
        QStringLiteral("label width=10 height=10\n\n# x\nbox x=1 y=1 width=0 height=1\n"), &reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Zeile 4:"))) << reason.toStdString();
}

// Why a template could not be read, in German: a directory where Label.RPT
// should be, a file where its folder should be.
TEST(TemplateParser, AFileThatCannotBeReadSaysWhyInGerman)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Label.RPT")));
    QFile file(dir.filePath(QStringLiteral("Datei")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QPair<QString, const char*> cases[] = {
        {dir.filePath(QStringLiteral("Label.RPT")), "Datei nicht lesbar: ist ein Verzeichnis"},
        {dir.filePath(QStringLiteral("Datei/Label.RPT")), "Datei fehlt"},
    };
    for (const auto& [path, expected] : cases) {
        QString reason;
        EXPECT_FALSE(TemplateParser::load(path, &reason));
        EXPECT_EQ(reason, QString::fromUtf8(expected)) << path.toStdString();
    }
}

// The example of docs/label-format.md is a template that parses.
TEST(TemplateParser, DocumentedExampleParses)
{
    QFile doc(QStringLiteral(DOCS_DIR "/label-format.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(doc.readAll()).split(u'\n');
    QString example;
    bool inside = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("## ")))
            inside = line == QStringLiteral("## Example");
        else if (inside && (line.startsWith(QStringLiteral("    ")) || line.isEmpty()))
            example += line.mid(4) + u'\n';
    }
    QString reason;
    const auto t = TemplateParser::parse(example, &reason);
    ASSERT_TRUE(t) << reason.toStdString();
    EXPECT_EQ(t->height.value(), 50);
    EXPECT_EQ(t->elements.size(), 10);
}

// Every statement shown in docs/label-format.md parses, and each keyword of
// fitting, turning, module width, the moment of printing and the
// placeholder options is shown in one of them.
TEST(TemplateParser, EveryDocumentedStatementParses)
{
    QFile doc(QStringLiteral(DOCS_DIR "/label-format.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QStringList keywords = {QStringLiteral("text"), QStringLiteral("barcode"), QStringLiteral("line"),
                                  QStringLiteral("box"), QStringLiteral("image")};
    QString shown;
    int statements = 0;
    for (const QString& line : QString::fromUtf8(doc.readAll()).split(u'\n')) {
        if (!line.startsWith(QStringLiteral("    ")) || !keywords.contains(line.trimmed().section(u' ', 0, 0)))
            continue;
        QString reason;
        EXPECT_TRUE(TemplateParser::parse(QStringLiteral("label width=100 height=150\n") + line.trimmed(), &reason))
            << line.toStdString() << ": " << reason.toStdString();
        shown += line;
        ++statements;
    }
    EXPECT_GE(statements, 15);
    for (const char* keyword : {"fit=shrink", "fit=wrap", "min-size=", "rotate=90", "rotate=270", "module=", "{Datum}",
                                "{Uhrzeit}", ":trim", ":upper", ":left=", ":right=", ":default="})
        EXPECT_TRUE(shown.contains(QLatin1String(keyword))) << keyword;
}
