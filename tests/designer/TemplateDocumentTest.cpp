/*
 * Checks that a template document keeps a file's own text while its content is edited. The tests
 * load text with setText(), which takes a file whole or refuses it with a list of findings; some
 * then change the state through apply(), and they compare what text() gives back. The sources are
 * a fixture full of odd spellings, the Label.RPT of the source folder and short texts written for
 * one case. Templates themselves are compared through meaning(), which spells both sides with the
 * same writer.
 */
#include "designer/TemplateDocument.h"
#include "designer/ElementModel.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using designer::TemplateDocument;
using report::TemplateFinding;
using report::TemplateWriter;

namespace {

// Each element as the writer spells it: two templates with the same lines
// print the same label.
QStringList meaning(const report::LabelTemplate& t)
{
    // The label and offset lines are not elements, so they go in first; without them a difference
    // there would go unseen.
    QStringList lines = {TemplateWriter::labelLine(t), TemplateWriter::offsetLine(t)};
    for (const report::LabelElement& e : t.elements)
        lines.append(TemplateWriter::elementLine(e));
    return lines;
}

QString readFile(const QString& path)
{
    // A file that does not open fails the test without stopping it: the caller gets an empty
    // string and the checks go on with that.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Comments in every position, odd spellings, all five kinds with their
// options, a value with quotes and backslashes.
const QString kFixture =
    QStringLiteral("# Kopf der Datei\n"
                   "\n"
                   "LABEL Width=62mm height=100\n"
                   "# Versatz des Druckers\n"
                   "offset x=-0.5 y=1.25\n"
                   "\n"
                   "# Überschrift\n"
                   "text   x=2 y=3 width=58 height=8 font=\"DejaVu Sans\" size=18.5 weight=600 italic=ja align=center "
                   "value=\"Tour {VTOUR:trim}\"\n"
                   "barcode x=5 y=20 width=50 height=20 symbology=BARCODE_QRCODE hrt=no value=\"{ARTP.FINR:trim}\"\n"
                   "# zwei Linien\n"
                   "line x1=0 y1=45 x2=62 y2=45.5 thickness=0.25\n"
                   "box x=1 y=1 width=60 height=98 fill=yes\n"
                   "image x=40 y=50 width=20 height=10 file=logo.png\n"
                   "text x=2 y=60 width=58 height=6 value=\"Sag \\\"Hallo\\\" C:\\\\ {{x}}\"\n"
                   "# Ende der Datei\n");

} // namespace

TEST(TemplateDocument, LoadSaveLoadKeepsTheTemplateAndEveryComment)
{
    for (const QString& source : {kFixture, readFile(QStringLiteral(REPORT_SOURCE_DIR "/Label.RPT"))}) {
        TemplateDocument doc;
        QList<TemplateFinding> errors;
        // If setText() fails yet lists nothing, value(0) gives a default finding, where at(0)
        // would read past the end.
        ASSERT_TRUE(doc.setText(source, &errors)) << errors.value(0).reason.toStdString();
        // Unchanged, the file comes back exactly as written.
        EXPECT_EQ(doc.text(), source);

        TemplateDocument again;
        ASSERT_TRUE(again.setText(doc.text(), &errors));
        // The expected side is parsed straight from the source, so the round trip is measured
        // against the parser and not against the document itself.
        EXPECT_EQ(meaning(again.labelTemplate()), meaning(*report::TemplateParser::parse(source, nullptr)));
        EXPECT_EQ(again.text(), source);
    }
}

TEST(TemplateDocument, AChangedStatementIsRewrittenAndKeepsTheCommentAboveIt)
{
    TemplateDocument doc;
    ASSERT_TRUE(doc.setText(kFixture, nullptr));
    // Element 0 is the text under the heading: x=2 y=3 moved by 1.5 and -0.5 gives x=3.5 y=2.5.
    // The whole line takes the writer's spelling, so italic=ja becomes yes and align=center
    // becomes centre.
    ASSERT_TRUE(doc.apply(QStringLiteral("Verschieben"),
                          [](designer::TemplateState& s) { designer::moveBy(s.element(0), 1.5, -0.5); }));
    const QStringList lines = doc.text().split(u'\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("# Überschrift"));
    ASSERT_GE(heading, 0);
    EXPECT_EQ(lines.at(heading + 1),
              QStringLiteral("text x=3.5 y=2.5 width=58 height=8 font=\"DejaVu Sans\" size=18.5 weight=600 "
                             "italic=yes align=centre value=\"Tour {VTOUR:trim}\""));
    // Lines nobody touched keep their spelling.
    EXPECT_TRUE(lines.contains(QStringLiteral("LABEL Width=62mm height=100")));
    EXPECT_TRUE(lines.contains(QStringLiteral("barcode x=5 y=20 width=50 height=20 symbology=BARCODE_QRCODE hrt=no "
                                              "value=\"{ARTP.FINR:trim}\"")));

    // A deleted element's comment moves on to the next statement.
    ASSERT_TRUE(doc.apply(QStringLiteral("Löschen"), [](designer::TemplateState& s) { s.removeElements({1, 2}); }));
    // Elements 1 and 2 were the barcode and the line. The comment stood above the line, so it now
    // stands above the box, the next statement left.
    const QString text = doc.text();
    EXPECT_TRUE(text.contains(QStringLiteral("# zwei Linien\nbox x=1")));
    TemplateDocument reread;
    ASSERT_TRUE(reread.setText(text, nullptr));
    // The fixture holds six elements, and two were removed.
    EXPECT_EQ(reread.state().elementCount(), 4);
}

TEST(TemplateDocument, AnOffsetSetForTheFirstTimeGetsItsLineAfterTheLabelLine)
{
    TemplateDocument doc;
    ASSERT_TRUE(doc.setText(
        QStringLiteral("# Kopf\nlabel width=100 height=50\n# Text\ntext x=1 y=1 width=9 height=5 value=a\n"), nullptr));
    // The source has no offset line to rewrite in place. The new one goes in before "# Text", so
    // that this comment stays directly above its own statement.
    ASSERT_TRUE(doc.apply(QStringLiteral("Druckerversatz ändern"), [](designer::TemplateState& s) {
        s.setOffset(report::Millimetres(1.5), report::Millimetres(-2));
    }));
    EXPECT_EQ(doc.text(), QStringLiteral("# Kopf\nlabel width=100 height=50\noffset x=1.5 y=-2\n# Text\n"
                                         "text x=1 y=1 width=9 height=5 value=a\n"));
}

TEST(TemplateDocument, ADamagedFileListsEveryRefusedLine)
{
    const struct {
        const char* text;
        QList<int> lines; // the lines named, in order
        const char* reason; // part of the first reason
    } cases[] = {
        {"label width=100 height=150\n# gut\ntext x=1 y=1 width=5 height=5 value=a\ntext x=1 y=1 value=a\n"
         "box x=1 y=1 width=0 height=5\nbarcode x=1 y=1 width=5 height=5 symbology=KEINCODE value=1\n",
         {4, 5, 6},
         "width="},
        {"# nur Kommentar\ntext x=1 y=1 width=5 height=5 value=\"{VNAMEN}\"\n", {2, 0}, "VNAMEN"},
        {"label width=100 height=150\n\nlabel width=10 height=10\nkreis x=1\n", {3, 4}, "doppelt"},
        {"label width=100 height=150\noffset x=0 y=0\noffset x=1 y=1\n", {3}, "offset"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<TemplateFinding> errors = report::TemplateParser::read(text).findings;
        QList<int> lines;
        for (const TemplateFinding& e : errors)
            lines.append(e.line);
        EXPECT_EQ(lines, c.lines) << c.text;
        // Ends the test before first() is called on an empty list.
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.first().reason.contains(QString::fromUtf8(c.reason))) << errors.first().reason.toStdString();

        TemplateDocument doc;
        const QString before = doc.text();
        QList<TemplateFinding> got;
        EXPECT_FALSE(doc.setText(text, &got));
        EXPECT_EQ(got.size(), errors.size());
        EXPECT_EQ(doc.text(), before) << "a refused file leaves the document as it was";
    }
}
