/*
 * Feeds template text to TemplateParser through its four ways in: parse() gives a template or one
 * reason, read() gives all findings and the statements, readElements() takes element lines without
 * a label, and load() starts from a file. Values are compared in millimetres or points, findings
 * as whole records including their German wording, so a changed sentence in the parser needs the
 * same change here. Two tests read docs/label-format.md and tie that document to what the parser
 * accepts.
 */
#include "report/TemplateParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

using namespace report;

namespace report {
// Findings in a failed comparison, readable.
void PrintTo(const TemplateFinding& f, std::ostream* os)
{
    *os << "{" << f.line << ", " << f.statement.toStdString() << ", " << f.keyword.toStdString() << ", "
        << f.reason.toStdString() << "}";
}
} // namespace report

// One text covers the forms a template may take: both line endings, a keyword in capitals,
// indentation, lengths with and without mm, quoted values, and symbologies by name or number. The
// elements are then looked up by their position in the text, counted from 0 after the label and
// offset lines, so a line put in between shifts the later indexes.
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
    // An ASSERT, because the lookups below would run past the end of a shorter list.
    ASSERT_EQ(t->elements.size(), 10);

    // std::get throws when the element at this place is of another kind, so each lookup also
    // checks the order of the elements.
    const auto& txt = std::get<TextElement>(t->elements[0]);
    EXPECT_EQ(txt.font, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(txt.pointSize, 12.5);
    EXPECT_EQ(txt.weight, 700);
    EXPECT_TRUE(txt.italic);
    EXPECT_EQ(txt.align, TextAlign::Centre);
    // Within quotes, a backslash before a quote or another backslash gives that character alone.
    // Placeholders are left as written; the parser checks them but does not fill them in.
    EXPECT_EQ(txt.text, QStringLiteral("Tour \"{VTOUR}\" \\ {ARTP.FINR:trim}"));

    const auto& qr = std::get<BarcodeElement>(t->elements[1]);
    // The template says "qrcode" in small letters, so the name is matched without regard to case.
    EXPECT_EQ(qr.symbology, 58); // zint's BARCODE_QRCODE
    EXPECT_FALSE(qr.showText);
    // A number is taken as zint's own: symbology=20 means the same as symbology=CODE128.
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
    // Without module= the width stays unset instead of taking a default number, so whoever draws
    // the barcode can tell that none was asked for.
    EXPECT_FALSE(qr.module);
    const auto& shrink = std::get<TextElement>(t->elements[6]);
    EXPECT_EQ(shrink.fit, TextFit::Shrink);
    EXPECT_EQ(shrink.minPointSize, 7.5);
    EXPECT_EQ(shrink.rotation, Rotation::Quarter);
    const auto& wrap = std::get<TextElement>(t->elements[7]);
    EXPECT_EQ(wrap.fit, TextFit::Wrap);
    // This element has size=4 and no min-size=, so the default least size has to give way to the 4
    // points of the text.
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
    // Both paths fail for a cause other than a plain missing file. The first exists but is a
    // folder. The second leads through a regular file, which the system reports differently from a
    // missing name, yet the user is to read "Datei fehlt" there too.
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
    // DOCS_DIR must be a string literal defined by the build, since it is joined with the file
    // name at compile time.
    QFile doc(QStringLiteral(DOCS_DIR "/label-format.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(doc.readAll()).split(u'\n');
    QString example;
    bool inside = false;
    for (const QString& line : lines) {
        // A heading of the second level switches collecting on or off, so the example ends at the
        // next such heading. A "### " heading does not match and leaves the state alone. Within
        // the section, lines indented by four blanks are taken without their indentation and empty
        // lines are kept; prose is passed over.
        if (line.startsWith(QStringLiteral("## ")))
            inside = line == QStringLiteral("## Example");
        else if (inside && (line.startsWith(QStringLiteral("    ")) || line.isEmpty()))
            example += line.mid(4) + u'\n';
    }
    QString reason;
    const auto t = TemplateParser::parse(example, &reason);
    ASSERT_TRUE(t) << reason.toStdString();
    // These two numbers describe the example in the document and have to follow it when it is
    // changed.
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
    // label and offset are not in the list, so only lines that start with an element are tried.
    const QStringList keywords = {QStringLiteral("text"), QStringLiteral("barcode"), QStringLiteral("line"),
                                  QStringLiteral("box"), QStringLiteral("image")};
    QString shown;
    int statements = 0;
    for (const QString& line : QString::fromUtf8(doc.readAll()).split(u'\n')) {
        // An indented line counts as a statement when its first word is an element keyword; other
        // indented blocks in the document are left alone.
        if (!line.startsWith(QStringLiteral("    ")) || !keywords.contains(line.trimmed().section(u' ', 0, 0)))
            continue;
        QString reason;
        // Each statement gets a label line of its own, without which nothing parses. EXPECT rather
        // than ASSERT lets the loop go on and name every documented line that fails.
        EXPECT_TRUE(TemplateParser::parse(QStringLiteral("label width=100 height=150\n") + line.trimmed(), &reason))
            << line.toStdString() << ": " << reason.toStdString();
        shown += line;
        ++statements;
    }
    // Should the document's layout change so that no line is recognised, the loop would check
    // nothing and still pass; the least count prevents that.
    EXPECT_GE(statements, 15);
    // Searched only in the statements collected above, so a keyword mentioned in the document's
    // prose alone does not count as shown.
    for (const char* keyword : {"fit=shrink", "fit=wrap", "min-size=", "rotate=90", "rotate=270", "module=", "{Datum}",
                                "{Uhrzeit}", ":trim", ":upper", ":left=", ":right=", ":default="})
        EXPECT_TRUE(shown.contains(QLatin1String(keyword))) << keyword;
}

// Every refused line is named, each as data: its line, the statement, the
// value's name and the reason, without a caller reading them out of a text.
TEST(TemplateParser, FindingsAreDataWithLineKeywordAndReason)
{
    const struct {
        const char* text;
        QList<TemplateFinding> findings;
    } cases[] = {
        {"label width=100 height=150\n# gut\ntext x=1 y=1 width=5 height=5 value=a\n", {}},
        {"label width=100 height=150\n\ntext x=1 y=1 height=5 value=a\nbox x=1 y=1 width=0 height=5\n"
         "text x=1 y=1 width=5 height=5 size=0 value=a\n",
         {{3, "text", "width", "\"text\" braucht width="},
          {4, "box", "width", "width=0 muss größer als 0 sein"},
          {5, "text", "size", "size=0: Schriftgröße in Punkt, größer als 0 bis 500"}}},
        {"# nur Kommentar\ntext x=1 y=1 width=5 height=5 value=\"{VNAMEN}\"\n",
         {{2, "text", "value", "unbekannter Platzhalter {VNAMEN}"},
          {0, "", "", "keine Zeile \"label width=... height=...\""}}},
        {"label width=100 height=150\nlabel width=10 height=10\nkreis x=1\nbox x=1 y=1 width=5 height=5 farbe=rot\n",
         {{2, "label", "", "\"label\" doppelt"},
          {3, "kreis", "", "unbekanntes Element \"kreis\""},
          {4, "box", "farbe", "\"box\" kennt farbe= nicht"}}},
        {"label width=100 height=150\noffset x=0 y=0\noffset x=1 y=1\ntext x=1 y=1 width=5 height=5 min-size=8 "
         "value=a\n",
         {{3, "offset", "", "\"offset\" doppelt"},
          {4, "text", "min-size", "min-size= gilt nur mit fit=shrink oder fit=wrap"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TemplateReading reading = TemplateParser::read(QString::fromUtf8(c.text));
        // Compares number and order as well as contents; an empty list is the expectation for a
        // valid template.
        EXPECT_EQ(reading.findings, c.findings);
        EXPECT_EQ(reading.valid(), c.findings.isEmpty());
        // The one-reason form names the first finding.
        QString reason;
        // The optional converts to bool only explicitly, hence the cast for the comparison.
        EXPECT_EQ(bool(TemplateParser::parse(QString::fromUtf8(c.text), &reason)), c.findings.isEmpty());
        if (!c.findings.isEmpty()) {
            // text() builds the sentence a user reads from the record, so both forms say the same
            // about the first fault.
            EXPECT_EQ(reason, c.findings.first().text());
        }
    }
}

// A label's side is at most a metre; an element may run over the label's
// edge, but none of its lengths (nor the offset's) reaches further than ten
// times the label's longer side, wherever the label line stands. Such a
// width once reached the drawing and overflowed its count of printer dots.
TEST(TemplateParser, LengthsFarBeyondTheLabelAreRefused)
{
    // The limit is ten times the longer side: 1500 mm for 100 by 150, and 100 mm for 10 by 5.
    // Exactly 1500 passes and 1500.01 does not. Positions and offsets may be negative down to the
    // same amount. Each value is judged alone: x=90 with width=1500 is accepted although the box
    // ends at 1590. In the third case the label line comes last, so the limit can be applied only
    // once the whole text is read. In the last case only the label is refused.
    const struct {
        const char* text;
        QList<TemplateFinding> findings;
    } cases[] = {
        {"label width=100 height=150\nbox x=90 y=140 width=1500 height=5\nline x1=-1500 y1=0 x2=1500 y2=150\n"
         "barcode x=-20 y=1 width=200 height=20 symbology=CODE128 module=1500 value=4711\noffset x=-1500 y=1500\n",
         {}},
        {"label width=100 height=150\n"
         "barcode x=5 y=5 width=580000000000000000000000000000000000000000000000000 height=20 symbology=CODE128 "
         "value=4711\n",
         {{2, "barcode", "width",
           "width=580000000000000000000000000000000000000000000000000: mehr als das Zehnfache des Etiketts "
           "(höchstens 1500 mm)"}}},
        {"box x=-1500.01 y=1 width=5 height=5\ntext x=1 y=1 width=5 height=1500.01 value=a\n"
         "barcode x=1 y=1 width=5 height=5 symbology=QRCODE module=1501 value=a\nlabel width=150 height=100\n",
         {{1, "box", "x", "x=-1500.01: mehr als das Zehnfache des Etiketts (zwischen -1500 und 1500 mm)"},
          {2, "text", "height", "height=1500.01: mehr als das Zehnfache des Etiketts (höchstens 1500 mm)"},
          {3, "barcode", "module", "module=1501: mehr als das Zehnfache des Etiketts (höchstens 1500 mm)"}}},
        {"label width=10 height=5\noffset x=0 y=-100.5\nimage x=1 y=1 width=5 height=101 file=logo.png\n",
         {{2, "offset", "y", "y=-100.5: mehr als das Zehnfache des Etiketts (zwischen -100 und 100 mm)"},
          {3, "image", "height", "height=101: mehr als das Zehnfache des Etiketts (höchstens 100 mm)"}}},
        {"label width=1000 height=1000.01\nbox x=1 y=1 width=9000 height=5\n",
         {{1, "label", "height", "height=1000.01: ein Etikett misst höchstens 1000 mm"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TemplateParser::read(QString::fromUtf8(c.text)).findings, c.findings);
    }
}

// Element lines alone, as the designer's clipboard holds them: no label
// line needed, none taken, the lines counted as given.
TEST(TemplateParser, ReadsElementsAlone)
{
    // The findings argument may be left out when only the elements are wanted.
    const auto elements = TemplateParser::readElements(
        QStringLiteral("# kopiert\nbox x=1 y=1 width=5 height=5\n\ntext x=1 y=1 width=5 height=5 value=a\n"));
    ASSERT_TRUE(elements);
    // Comment and blank line yield no element; the size is asserted before at() is used.
    ASSERT_EQ(elements->size(), 2);
    EXPECT_TRUE(std::holds_alternative<BoxElement>(elements->at(0)));
    EXPECT_TRUE(std::holds_alternative<TextElement>(elements->at(1)));

    QList<TemplateFinding> findings;
    EXPECT_FALSE(TemplateParser::readElements(
        QStringLiteral("label width=10 height=10\nbox x=1 y=1 width=5 height=5\nline x1=1 y1=1 x2=a y2=1\n"),
        &findings));
    const QList<TemplateFinding> expected = {{1, "label", "", "\"label\" ist kein Element"},
                                             {3, "line", "x2", "x2=a ist keine Länge in mm"}};
    EXPECT_EQ(findings, expected);
}

// The statements as read, with their lines, so that the designer keeps
// every comment with its statement without reading keywords itself.
TEST(TemplateParser, NamesTheLineOfEveryStatement)
{
    const TemplateReading reading = TemplateParser::read(QStringLiteral(
        "# Kopf\nLABEL width=10 height=10\n\n  offset x=1 y=1\r\n# Text\ntext x=1 y=1 width=5 height=5 value=a\n"));
    ASSERT_TRUE(reading.valid());
    const QList<std::pair<int, TemplateStatement::Kind>> expected = {{2, TemplateStatement::Kind::Label},
                                                                     {4, TemplateStatement::Kind::Offset},
                                                                     {6, TemplateStatement::Kind::Element}};
    // Only line and kind are compared, so whatever else a statement carries does not matter to
    // this test.
    QList<std::pair<int, TemplateStatement::Kind>> got;
    for (const TemplateStatement& s : reading.statements)
        got.append({s.line, s.kind});
    EXPECT_EQ(got, expected);
}
