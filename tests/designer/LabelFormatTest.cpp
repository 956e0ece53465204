// The parser, the writer and the designer's core over one table of values:
// whatever the designer takes, it saves in a form the station reads back
// the same; whatever the station would refuse, the designer refuses with the
// station's own reason.
#include "report/LabelFormat.h"
#include "designer/ElementModel.h"
#include "designer/LabelEditor.h"
#include "designer/PropertyPanel.h"
#include "designer/TemplateDocument.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QDoubleSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace designer;
using report::TemplateParser;
using report::TemplateWriter;

namespace {

const char* const kText = "text x=1 y=1 width=20 height=5 size=10 fit=shrink value=a";
const char* const kBarcode = "barcode x=1 y=1 width=30 height=10 symbology=CODE128 value=1";
const char* const kLine = "line x1=1 y1=1 x2=20 y2=1";
const char* const kBox = "box x=1 y=1 width=20 height=10";
const char* const kImage = "image x=1 y=1 width=20 height=10 file=logo.png";

report::LabelElement elementOf(const char* statement)
{
    const auto elements = TemplateParser::readElements(QString::fromUtf8(statement));
    EXPECT_TRUE(elements && elements->size() == 1) << statement;
    return elements && !elements->isEmpty() ? elements->first() : report::LabelElement{};
}

const ElementProperty* propertyOf(const report::LabelElement& element, const QString& key)
{
    for (const ElementProperty& p : propertiesOf(element)) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

// The element as a designer that took the value unchecked would hold it:
// rounded to the format's precision and stored.
report::LabelElement takenUnchecked(report::LabelElement element, const QString& key, const QVariant& value)
{
    report::withFormat(element, [&](auto& e, const auto& format) {
        for (const auto& k : format.keywords) {
            if (k.name == key)
                k.put(e, report::roundValue(k.type, value));
        }
    });
    return element;
}

} // namespace

TEST(LabelFormat, TheParserTheWriterAndTheDesignerCoreAgreeOnEveryValue)
{
    const struct {
        const char* statement; // the element before
        const char* key;
        QVariant value; // as the designer is given it
        const char* written; // the keyword's value in the saved line; "" left out; nullptr refused
    } cases[] = {
        // Rounded to 0.1 pt first, then checked: 0.04 pt is 0 pt, which the station refuses.
        {kText, "size", 0.04, nullptr},
        {kText, "size", 0.05, "0.1"},
        {kText, "size", 12.34, "12.3"},
        {kText, "size", 500.04, "500"},
        {kText, "size", 500.06, nullptr},
        {kText, "size", -1.0, nullptr},
        {kText, "min-size", 0.04, nullptr},
        {kText, "min-size", 7.04, "7"},
        {kText, "x", -3.456, "-3.46"},
        {kText, "width", 0.004, nullptr},
        {kText, "width", 0.006, "0.01"},
        {kText, "weight", 650, nullptr},
        {kText, "weight", 700, "bold"},
        {kText, "weight", 600, "600"},
        {kText, "weight", 400, ""},
        {kText, "rotate", 45, nullptr},
        {kText, "rotate", 270, "270"},
        {kText, "font", QStringLiteral("  "), nullptr},
        {kText, "font", QStringLiteral(" DejaVu Sans "), "\"DejaVu Sans\""},
        {kText, "value", QStringLiteral("{VNAMEN}"), nullptr},
        {kText, "value", QStringLiteral("Preis }"), nullptr},
        {kText, "value", QStringLiteral("Tour {VTOUR}"), "\"Tour {VTOUR}\""},
        {kText, "italic", true, "yes"},
        {kText, "align", int(report::TextAlign::Centre), "centre"},
        {kText, "align", 7, nullptr},
        {kText, "fit", int(report::TextFit::Cut), ""},
        {kBarcode, "module", 0.3754, "0.375"},
        {kBarcode, "module", 0.0004, ""},
        {kBarcode, "symbology", 9999, nullptr},
        {kBarcode, "symbology", 58, "QRCODE"},
        {kBarcode, "hrt", false, "no"},
        {kLine, "thickness", 0.001, nullptr},
        {kLine, "y2", qQNaN(), nullptr},
        {kLine, "x2", 12.345678, "12.35"},
        {kBox, "thickness", 0.55, "0.55"},
        {kBox, "fill", true, "yes"},
        {kImage, "file", QStringLiteral("../geheim.png"), nullptr},
        {kImage, "file", QStringLiteral("LOGO.PNG"), "LOGO.PNG"},
        {kImage, "file", QStringLiteral("mein logo.png"), "\"mein logo.png\""},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(std::string(c.statement) + " / " + c.key + "=" + c.value.toString().toStdString());
        const report::LabelElement before = elementOf(c.statement);
        const ElementProperty* property = propertyOf(before, key);
        ASSERT_TRUE(property);

        // The designer's core.
        report::LabelElement edited = before;
        const QString refusal = property->set(edited, c.value);

        // What the station reads from the line the designer would save.
        const QString saved = TemplateWriter::elementLine(takenUnchecked(before, key, c.value));
        QList<report::TemplateFinding> findings;
        const auto read = TemplateParser::readElements(saved, &findings);

        if (!c.written) {
            EXPECT_FALSE(refusal.isEmpty()) << "the designer takes what the station refuses";
            ASSERT_FALSE(read) << saved.toStdString();
            ASSERT_EQ(findings.size(), 1);
            EXPECT_EQ(findings.first().line, 1);
            EXPECT_EQ(findings.first().keyword, key);
            EXPECT_EQ(refusal, findings.first().reason) << "refused as the station refuses it";
            EXPECT_EQ(TemplateWriter::elementLine(edited), TemplateWriter::elementLine(before)) << "nothing changed";
            continue;
        }
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        const QString line = TemplateWriter::elementLine(edited);
        EXPECT_EQ(line, saved);
        if (*c.written)
            EXPECT_TRUE(line.contains(u' ' + key + u'=' + QString::fromUtf8(c.written))) << line.toStdString();
        else
            EXPECT_FALSE(line.contains(u' ' + key + u'=')) << line.toStdString();
        // Read back, the element is the one edited and is written the same.
        ASSERT_TRUE(read) << findings.value(0).text().toStdString();
        ASSERT_EQ(read->size(), 1);
        EXPECT_EQ(property->get(read->first()), property->get(edited));
        EXPECT_EQ(TemplateWriter::elementLine(read->first()), line);
    }
}

TEST(LabelFormat, TheLabelSizeAndTheOffsetAreRoundedAndCheckedAsTheStationReadsThem)
{
    const struct {
        double a, b;
        bool isSize; // else the offset
        const char* line; // the line saved; nullptr: refused
    } cases[] = {
        {0.004, 50, true, nullptr},
        {62, -1, true, nullptr},
        {62.004, 100.006, true, "label width=62 height=100.01"},
        {-0.004, 1.254, false, "offset x=0 y=1.25"},
        {1000, 1000.004, true, "label width=1000 height=1000"},
        {1000.01, 50, true, nullptr},
        // Not so small that the default label's frame (144 mm high) reaches
        // further than ten times its longer side.
        {14, 10, true, nullptr},
        {14.4, 10, true, "label width=14.4 height=10"},
        // Ten times the label's longer side, as far as any length may reach.
        {-1500, 1500, false, "offset x=-1500 y=1500"},
        {0, 1500.01, false, nullptr},
        {qQNaN(), 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        TemplateDocument doc;
        LabelEditor editor(&doc);
        const QString before = doc.text();
        const bool done = c.isSize ? editor.setLabelSize(c.a, c.b) : editor.setOffset(c.a, c.b);
        EXPECT_EQ(done, c.line != nullptr);
        if (!c.line) {
            EXPECT_EQ(doc.text(), before);
            continue;
        }
        EXPECT_TRUE(doc.text().split(u'\n').contains(QString::fromLatin1(c.line))) << doc.text().toStdString();
        EXPECT_TRUE(TemplateParser::read(doc.text()).valid());
    }
}

TEST(LabelFormat, ThePanelsNumbersHaveTheFormatsPrecisionAndRange)
{
    QTemporaryDir dir;
    TemplateDocument doc;
    LabelEditor editor(&doc);
    PropertyPanel panel(&editor, dir.path());
    editor.setSelection({editor.add(ElementKind::Text, {10, 10})});
    const struct {
        const char* key;
        report::ValueType type;
    } cases[] = {
        {"size", report::ValueType::PointSize},
        {"width", report::ValueType::PositiveLength},
        {"x", report::ValueType::Length},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto* spin = qobject_cast<QDoubleSpinBox*>(panel.editorFor(QString::fromLatin1(c.key)));
        ASSERT_TRUE(spin);
        const report::NumberRange range = *report::numberRange(c.type);
        EXPECT_EQ(spin->decimals(), range.decimals);
        EXPECT_EQ(spin->minimum(), std::max(range.least, -1000.0));
        // The smallest the panel offers is taken and reads back.
        spin->setValue(spin->minimum());
        const QString saved = doc.text();
        EXPECT_TRUE(TemplateParser::read(saved).valid()) << saved.toStdString();
    }
}
