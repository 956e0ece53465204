/*
 * Checks TemplateWriter against TemplateParser by going round in a circle: a statement is parsed
 * into an element, the element is written as a line, and that line is parsed and written again.
 * Fixed strings pin the exact spelling of values and lines, and the second pass shows that the
 * writer's own output is stable. The tests share no state and work on strings in memory.
 */
#include "report/TemplateWriter.h"
#include "report/TemplateParser.h"

#include <gtest/gtest.h>

using namespace report;

TEST(TemplateWriter, ValuesThatNeedQuotesGetThemAndReadBackTheSame)
{
    // The awkward contents: nothing at all, a blank that would end an unquoted value, the quote
    // and the backslash, braces as used for variables, and letters outside ASCII.
    const QString values[] = {QStringLiteral(""),         QStringLiteral("a b"),     QStringLiteral("Sag \"x\""),
                              QStringLiteral("C:\\temp"), QStringLiteral("{VNAME}"), QStringLiteral("Ölmühle")};
    for (const QString& v : values) {
        const QString text = QStringLiteral("text x=0 y=0 width=1 height=1 value=%1").arg(TemplateWriter::quoted(v));
        QList<TemplateFinding> findings;
        const auto parsed = TemplateParser::readElements(text, &findings);
        // ASSERT leaves the test before parsed is dereferenced. value(0) yields a default finding
        // when the list is empty, so building the message is no risk in itself.
        ASSERT_TRUE(parsed) << findings.value(0).text().toStdString();
        EXPECT_EQ(std::get<TextElement>(parsed->first()).text, v);
    }
    EXPECT_EQ(TemplateWriter::value(QStringLiteral("TORVA2.BMP")), QStringLiteral("TORVA2.BMP"));
    EXPECT_EQ(TemplateWriter::value(QStringLiteral("mein logo.png")), QStringLiteral("\"mein logo.png\""));
    // Lengths in their shortest exact form.
    EXPECT_EQ(TemplateWriter::length(Millimetres(12.5)), QStringLiteral("12.5"));
    // Negative zero equals zero but would keep its minus sign if it were formatted as it stands.
    EXPECT_EQ(TemplateWriter::length(Millimetres(-0.0)), QStringLiteral("0"));
    // The sum is not the same double as 0.3, so it takes all 17 digits to read back unchanged.
    EXPECT_EQ(TemplateWriter::length(Millimetres(0.1 + 0.2)), QStringLiteral("0.30000000000000004"));
}

// Every statement in its one written form: the format's own spelling of each
// value, the keywords in the table's order with the contents last, defaults
// left out; written again, the line stays as it is.
TEST(TemplateWriter, WritesEveryStatementInItsOneForm)
{
    // A null in written marks a line that the parser must refuse. The other rows show the
    // normalising: size=10 is added although it was not given, thickness=0.3 and rotate=0
    // disappear as defaults, and symbology=20 comes back as CODE128.
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {"text x=5 y=6 width=90 height=8 value=x", "text x=5 y=6 width=90 height=8 size=10 value=\"x\""},
        {"TEXT value=\"a b\" Y=6mm x=5.50 height=8 width=90 font=\"Liberation Sans\" size=12.5 weight=bold italic=ja "
         "align=center",
         "text x=5.5 y=6 width=90 height=8 size=12.5 weight=bold italic=yes align=centre value=\"a b\""},
        {"text x=1 y=1 width=9 height=9 size=12 weight=normal weight2=x value=a", nullptr},
        {"text x=1 y=1 width=9 height=9 font=DejaVu size=12 weight=600 italic=nein align=left fit=shrink "
         "min-size=6 rotate=0 value=a",
         "text x=1 y=1 width=9 height=9 font=DejaVu size=12 weight=600 fit=shrink value=\"a\""},
        {"text x=1 y=1 width=9 height=9 size=12 fit=wrap min-size=7.5 rotate=90 value=a",
         "text x=1 y=1 width=9 height=9 size=12 fit=wrap min-size=7.5 rotate=90 value=\"a\""},
        {"text x=1 y=1 width=9 height=9 size=4 fit=wrap value=a",
         "text x=1 y=1 width=9 height=9 size=4 fit=wrap value=\"a\""},
        {"barcode x=1 y=2 width=30 height=10 symbology=BARCODE_QRCODE hrt=yes module=0.25mm rotate=270 value=1",
         "barcode x=1 y=2 width=30 height=10 symbology=QRCODE module=0.25 rotate=270 value=\"1\""},
        {"barcode x=1 y=2 width=30 height=10 symbology=20 hrt=no value=\"{ARTP.FINR:trim}\"",
         "barcode x=1 y=2 width=30 height=10 symbology=CODE128 hrt=no value=\"{ARTP.FINR:trim}\""},
        {"line x1=0 y1=45 x2=62 y2=45.5 thickness=0.3 rotate=180", "line x1=0 y1=45 x2=62 y2=45.5 rotate=180"},
        {"box x=1 y=1 width=60 height=98 thickness=0.25 fill=ja",
         "box x=1 y=1 width=60 height=98 thickness=0.25 fill=yes"},
        {"image x=40 y=50 width=20 height=10 file=\"mein logo.png\" rotate=90",
         "image x=40 y=50 width=20 height=10 file=\"mein logo.png\" rotate=90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        QList<TemplateFinding> findings;
        const auto read = TemplateParser::readElements(QString::fromUtf8(c.read), &findings);
        if (!c.written) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read) << findings.value(0).text().toStdString();
        const QString line = TemplateWriter::elementLine(read->first());
        EXPECT_EQ(line, QString::fromUtf8(c.written));
        // The written line has to be valid input itself and must produce the same line again,
        // otherwise a template would change each time it is saved.
        const auto again = TemplateParser::readElements(line);
        ASSERT_TRUE(again);
        EXPECT_EQ(TemplateWriter::elementLine(again->first()), line);
    }

    // A template without elements, so that text() is compared for the label and offset lines
    // alone.
    LabelTemplate t;
    t.width = Millimetres(62);
    t.height = Millimetres(100.5);
    t.offsetX = Millimetres(-0.5);
    EXPECT_EQ(TemplateWriter::labelLine(t), QStringLiteral("label width=62 height=100.5"));
    EXPECT_EQ(TemplateWriter::offsetLine(t), QStringLiteral("offset x=-0.5 y=0"));
    const auto whole = TemplateParser::parse(TemplateWriter::text(t), nullptr);
    ASSERT_TRUE(whole);
    EXPECT_EQ(TemplateWriter::text(*whole), TemplateWriter::text(t));
}
