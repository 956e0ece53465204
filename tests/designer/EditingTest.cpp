/*
 * Drives LabelEditor on a TemplateDocument that starts with the default label, and compares the
 * document's text before a change, after it, after undo and after redo. Commands such as move,
 * remove and align act on the selection, so a test sets that first; the undo stack then supplies
 * the step's name and the way back. Values the editor refuses must leave both the text and the
 * modified flag as they were. The descriptions from propertiesOf tie the tests together: they
 * carry the edits and the refusals, and their keys are compared with the keyword table in the
 * format's documentation.
 */
#include "designer/LabelEditor.h"
#include "designer/TemplateDocument.h"
#include "report/TemplateWriter.h"
#include "report/ZintBarcode.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace designer;

namespace {

struct Command {
    const char* name; // the undo step's name, with the elements it acts on
    QList<int> selection; // in the default label
    // True when the editor accepted the command; the test stops on false.
    std::function<bool(LabelEditor&)> run;
};

// A value different from the current one, for every kind of property.
QVariant otherValue(const ElementProperty& p, const report::LabelElement& e)
{
    const QVariant now = p.get(e);
    // The result must also be a value setProperty accepts, because the caller asserts that.
    // Numbers therefore go up from the current value, and choices stay inside their range.
    switch (p.type) {
    case report::ValueType::Length: return now.toDouble() + 1.5;
    case report::ValueType::PositiveLength: return now.toDouble() + 1;
    case report::ValueType::PointSize: return now.toDouble() + 2;
    // Neither result is 400, the weight the writer leaves out of the line; the caller looks for
    // the keyword in the saved text.
    case report::ValueType::Weight: return now.toInt() == 700 ? 300 : 700;
    case report::ValueType::Flag: return !now.toBool();
    // Steps through 0, 1 and 2 and wraps: 2 gives 3 % 3 = 0.
    case report::ValueType::Align: return (now.toInt() + 1) % 3;
    case report::ValueType::Fit: return (now.toInt() + 1) % 3;
    // Stays on quarter turns, since an angle such as 45 is refused; 270 gives 360 % 360 = 0.
    case report::ValueType::Rotation: return (now.toInt() + 90) % 360;
    case report::ValueType::OptionalLength: return now.toDouble() + 0.375;
    case report::ValueType::Font: return QStringLiteral("DejaVu Sans");
    // The placeholder has to be one the format knows: an unknown one such as {VNAMEN} is refused.
    case report::ValueType::Content: return now.toString() + QStringLiteral(" {VTOUR}");
    // The name must be one that symbologyByName finds, as the result is dereferenced at once.
    case report::ValueType::Symbology: return *report::ZintBarcode::symbologyByName(QStringLiteral("DATAMATRIX"));
    case report::ValueType::File: return QStringLiteral("LOGO.PNG");
    case report::ValueType::Resolution: return now.toInt() == 300 ? 600 : 300;
    case report::ValueType::Output: return (now.toInt() + 1) % 3;
    }
    // Reached only by a type without a case above; the value then stays the same.
    return now;
}

// The default label's element numbers: 0 box, 1 and 2 texts, 3 line, ...
int firstOf(const TemplateState& s, ElementKind kind)
{
    // Searches in element order, so the lowest number wins; -1 means the label has no element of
    // this kind.
    for (int i = 0; i < s.elementCount(); ++i) {
        if (kindOf(s.element(i)) == kind)
            return i;
    }
    return -1;
}

} // namespace

// Runs each command on a document of its own, so the rows don't depend on one another and their
// element numbers always mean the untouched default label.
TEST(Editing, EveryCommandDoneAndUndoneGivesBackTheSameText)
{
    const QList<Command> commands = {
        {"Text einfügen",
         {},
         [](LabelEditor& e) {
             // add gives the new element's number, and a negative one counts as a failure here.
             return e.add(ElementKind::Text, {10, 10}) >= 0;
         }},
        {"Strichcode einfügen",
         {},
         [](LabelEditor& e) {
             return e.add(ElementKind::Barcode, {10, 10}) >= 0;
         }},
        {"Linie einfügen",
         {},
         [](LabelEditor& e) {
             return e.add(ElementKind::Line, {10, 10}) >= 0;
         }},
        {"Rahmen einfügen",
         {},
         [](LabelEditor& e) {
             return e.add(ElementKind::Box, {10, 10}) >= 0;
         }},
        {"Bild einfügen",
         {},
         [](LabelEditor& e) {
             return e.add(ElementKind::Image, {10, 10}) >= 0;
         }},
        {"Feld einfügen: Text „{ARTP.ORT}“",
         {},
         [](LabelEditor& e) {
             return e.addField(QStringLiteral("{ARTP.ORT}"), {5, 140}) >= 0;
         }},
        {"Löschen: Text „Tour {VTOUR}“, Linie und Text „Gewicht“",
         {1, 3, 17},
         [](LabelEditor& e) { return e.remove(); }},
        {"Verschieben: Text „{VBE:trim}“ und Text „Kunde“", {2, 4}, [](LabelEditor& e) { return e.move(0.5, -5); }},
        {"Links ausrichten: 3 Elemente", {1, 4, 19}, [](LabelEditor& e) { return e.align(LabelEditor::Align::Left); }},
        {"Horizontal zentrieren: Text „Kunde“ und Text „Nr. {VKUNR:trim} Stellen {VLANG…“",
         {4, 5},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Centre); }},
        {"Rechts ausrichten: Text „Kunde“ und Text „Nr. {VKUNR:trim} Stellen {VLANG…“",
         {4, 5},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Right); }},
        {"Oben ausrichten: Text „Kunde“ und Text „{VKURZ:trim}“",
         {4, 6},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Top); }},
        {"Vertikal zentrieren: Linie und Text „Kunde“",
         {3, 4},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Middle); }},
        {"Unten ausrichten: 4 Elemente",
         {4, 6, 7, 8},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Bottom); }},
        {"Horizontal zentrieren: Text „Nr. {ARTP.FINR:trim}“",
         {12},
         [](LabelEditor& e) { return e.align(LabelEditor::Align::Centre); }},
        {"Nach vorne: Rahmen", {0}, [](LabelEditor& e) { return e.raise(); }},
        {"Nach hinten: 2 Elemente", {5, 9}, [](LabelEditor& e) { return e.lower(); }},
        {"Ausschneiden: Text „{VBE:trim}“", {2}, [](LabelEditor& e) { return e.cut(); }},
        {"Einfügen: Strichcode „{ARTP.FINR:trim}“", {}, [](LabelEditor& e) { return e.paste(); }},
        {"Platzhalter einfügen: Text „{VBE:trim}“",
         {2},
         [](LabelEditor& e) { return e.insertPlaceholder(QStringLiteral("{VKURZ:trim}")); }},
        {"Etikettengröße ändern", {}, [](LabelEditor& e) { return e.setLabelSize(100, 50); }},
        {"Druckerversatz ändern", {}, [](LabelEditor& e) { return e.setOffset(0.5, -1); }},
        {"Druckerauflösung ändern", {}, [](LabelEditor& e) { return e.setLabelValue(QStringLiteral("dpi"), 300); }},
        {"Druckerausgabe ändern",
         {},
         [](LabelEditor& e) { return e.setLabelValue(QStringLiteral("output"), int(report::LabelOutputKind::Zpl)); }},
    };

    for (const Command& c : commands) {
        TemplateDocument doc;
        LabelEditor editor(&doc);
        // Something on the clipboard for "Einfügen".
        editor.setSelection({19});
        // Copied anew in each round, since the cut command may have replaced the clipboard.
        // Element 19 is the barcode that the paste row expects in its step name.
        ASSERT_TRUE(editor.copy());
        editor.setSelection(c.selection);
        const QString before = doc.text();
        // The names hold umlauts and German quotation marks, so they must be decoded as UTF-8.
        const QString expected = QString::fromUtf8(c.name);
        // Ends the whole test on failure: without a step on the stack, the undo and redo below
        // would prove nothing.
        ASSERT_TRUE(c.run(editor)) << c.name;
        const QString after = doc.text();
        // Without this, a command that reports success but does nothing would pass the undo and
        // redo checks.
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(doc.undoStack()->undoText(), expected);
        EXPECT_TRUE(doc.isModified());
        doc.undoStack()->undo();
        EXPECT_EQ(doc.text(), before) << c.name;
        // Undoing back to the starting point must also clear the modified flag, not just restore
        // the text.
        EXPECT_FALSE(doc.isModified()) << c.name;
        doc.undoStack()->redo();
        EXPECT_EQ(doc.text(), after) << c.name;
        // What was done still reads as a template.
        EXPECT_TRUE(TemplateDocument::parse(after, nullptr)) << c.name;
    }
}

TEST(Editing, EveryPropertyOfEveryKindChangesOneKeywordAndUndoes)
{
    for (ElementKind kind :
         {ElementKind::Text, ElementKind::Barcode, ElementKind::Line, ElementKind::Box, ElementKind::Image}) {
        TemplateDocument doc;
        LabelEditor editor(&doc);
        const int index = editor.add(kind, {20, 20});
        doc.markSaved();
        // The redo at the end of each round keeps the new value, so the changes add up and later
        // properties are tried on an element that already differs from a new one.
        for (const ElementProperty& p : propertiesOf(kind)) {
            const QString before = doc.text();
            QString why;
            const QVariant value = otherValue(p, doc.state().element(index));
            // Taken before the change, because the step is named after the old element. Changing a
            // text's value would otherwise change the name being compared.
            const QString name = elementName(doc.state().element(index));
            ASSERT_TRUE(editor.setProperty(p, value, &why)) << p.key.toStdString() << why.toStdString();
            EXPECT_TRUE(why.isEmpty());
            EXPECT_EQ(doc.undoStack()->undoText(), p.action + QStringLiteral(": ") + name);
            // The keyword is written with its new value.
            const QString line = report::TemplateWriter::elementLine(doc.state().element(index));
            EXPECT_TRUE(doc.text().contains(line));
            // The leading space and the equals sign keep "size" from being found inside
            // "min-size=".
            EXPECT_TRUE(line.contains(u' ' + p.key + u'=')) << line.toStdString();
            // Parses the whole text again and takes the element at the same number, so both the
            // value and the element's place must survive saving.
            EXPECT_EQ(p.get(TemplateDocument::parse(doc.text(), nullptr)->element(index)),
                      p.get(doc.state().element(index)));
            doc.undoStack()->undo();
            EXPECT_EQ(doc.text(), before) << p.key.toStdString();
            doc.undoStack()->redo();
        }
    }
}

TEST(Editing, RefusedValuesChangeNothing)
{
    TemplateDocument doc;
    LabelEditor editor(&doc);
    const QString before = doc.text();
    // Returns a copy. An unknown key is recorded as a failure and yields an empty property, so the
    // remaining cases still run.
    const auto find = [](ElementKind kind, const char* key) {
        for (const ElementProperty& p : propertiesOf(kind)) {
            if (p.key == QLatin1String(key))
                return p;
        }
        ADD_FAILURE() << key;
        return ElementProperty{};
    };
    // All cases share one document, which works because a refused value leaves nothing behind for
    // the next.
    const struct {
        ElementKind kind;
        const char* key;
        QVariant value;
    } cases[] = {
        {ElementKind::Text, "value", QStringLiteral("{VNAMEN}")},
        {ElementKind::Text, "value", QStringLiteral("Preis }")},
        {ElementKind::Text, "size", 0.0},
        // Rounded to the format's 0.1 pt first: the station refuses size=0.
        {ElementKind::Text, "size", 0.04},
        {ElementKind::Text, "width", 0.004},
        {ElementKind::Text, "font", QStringLiteral("  ")},
        {ElementKind::Text, "width", 0.0},
        {ElementKind::Box, "thickness", -1.0},
        {ElementKind::Image, "file", QStringLiteral("../geheim.png")},
        {ElementKind::Barcode, "symbology", 9999},
        // Further than ten times the label's longer side (150 mm).
        {ElementKind::Barcode, "width", 1500.01},
        {ElementKind::Barcode, "module", 1501.0},
        {ElementKind::Line, "x2", -1500.01},
    };
    for (const auto& c : cases) {
        // Takes the label's first element of the kind, or adds one where firstOf gives -1.
        editor.setSelection(
            {firstOf(doc.state(), c.kind) >= 0 ? firstOf(doc.state(), c.kind) : editor.add(c.kind, {1, 1})});
        // Adding an element modifies the document, so the saved mark and the starting text are
        // taken only after that.
        doc.markSaved();
        const QString start = doc.text();
        QString why;
        EXPECT_FALSE(editor.setProperty(find(c.kind, c.key), c.value, &why)) << c.key;
        EXPECT_FALSE(why.isEmpty()) << c.key;
        EXPECT_EQ(doc.text(), start) << c.key;
        EXPECT_FALSE(doc.isModified());
    }
    Q_UNUSED(before);
}

// Five moves with the third argument set must merge into a single step, which one undo takes back
// completely.
TEST(Editing, ArrowMovesInARowAreOneUndoStep)
{
    TemplateDocument doc;
    LabelEditor editor(&doc);
    editor.setSelection({1});
    const QString before = doc.text();
    const QRectF start = boundsMm(doc.state().element(1));
    for (int i = 0; i < 4; ++i)
        editor.move(0.5, 0, true);
    // A move along the other axis joins the same step, so merging doesn't depend on the direction.
    editor.move(0, 5, true);
    // Four moves of 0.5 make 2 mm across, and the last adds 5 mm down.
    EXPECT_EQ(boundsMm(doc.state().element(1)).topLeft(), start.topLeft() + QPointF(2, 5));
    EXPECT_EQ(doc.undoStack()->count(), 1);
    doc.undoStack()->undo();
    EXPECT_EQ(doc.text(), before);
}

TEST(Editing, ThePropertyPanelKnowsEveryKeywordTheFormatDefines)
{
    // The statement table of docs/label-format.md: every name in backticks
    // in the columns "Required" and "Optional", without the defaults in
    // parentheses.
    QFile doc(QStringLiteral(DOCS_DIR "/label-format.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(doc.readAll()).split(u'\n');
    // Table rows for statements not listed here are skipped below.
    const QHash<QString, ElementKind> kinds = {
        {QStringLiteral("text"), ElementKind::Text},   {QStringLiteral("barcode"), ElementKind::Barcode},
        {QStringLiteral("line"), ElementKind::Line},   {QStringLiteral("box"), ElementKind::Box},
        {QStringLiteral("image"), ElementKind::Image},
    };
    // Captures the statement's name, then the two columns after it as raw text.
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\|([^|]*)\\|([^|]*)\\|"));
    // A default may itself stand in backticks and would then count as a keyword, so the
    // parentheses go before the names are collected.
    static const QRegularExpression defaults(QStringLiteral("\\([^()]*\\)"));
    // The hyphen is allowed for keywords such as min-size.
    static const QRegularExpression name(QStringLiteral("`([\\w-]+)`"));
    int rows = 0;
    for (const QString& line : lines) {
        const auto m = row.match(line);
        if (!m.hasMatch() || !kinds.contains(m.captured(1)))
            continue;
        ++rows;
        QSet<QString> documented;
        // The columns can be joined without a separator, since the backticks mark where each name
        // ends.
        QString columns = m.captured(2) + m.captured(3);
        columns.remove(defaults);
        for (auto it = name.globalMatch(columns); it.hasNext();)
            documented.insert(it.next().captured(1));
        QSet<QString> shown;
        for (const ElementProperty& p : propertiesOf(kinds.value(m.captured(1))))
            shown.insert(p.key);
        // Compares in both directions: a keyword missing from the panel fails, and so does a
        // property missing from the documentation.
        EXPECT_EQ(shown, documented) << m.captured(1).toStdString();
    }
    // Guards against a changed table layout: if no row matched, the loop would compare nothing and
    // the test would pass.
    EXPECT_EQ(rows, 5);
}
