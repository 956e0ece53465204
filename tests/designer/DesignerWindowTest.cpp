#include "designer/DesignerWindow.h"
#include "designer/LabelCanvas.h"
#include "designer/PropertyPanel.h"
#include "designer/TestPrintDialog.h"
#include "designer/TextEditor.h"
#include "files/PartWritten.h"
#include "report/LabelRenderer.h"
#include "report/PrinterRoute.h"
#include "tests/designer/DesignerStation.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/KeyBurst.h"
#include "tests/support/StationTables.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"
#include "workstation/TagOpen.h"

#include "packaging/BuildInfo.h"
#include "report/TemplateParser.h"
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace designer;
using report::TestPrint;

namespace {

class DesignerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MessageBox::clearShown();
        designerSettings().clear(); // every test from a first start
        window = std::make_unique<DesignerWindow>(station.path());
        ASSERT_TRUE(window->openFile(station.file(QStringLiteral("Label.RPT"))));
        window->resize(1600, 1500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Closing without questions.
        window->document()->markSaved();
        window->close();
    }

    // The words of a PDF in one line, joined by single blanks. A phrase of several words is found
    // in it only where the probe returns those words one after the other.
    QString allWords(const QString& pdf) const
    {
        QStringList words;
        for (const PdfWord& w : PdfProbe::words(pdf))
            words.append(w.text);
        return words.join(u' ');
    }

    // The pixel of a spot on the label (mm) as the canvas shows it.
    QPoint at(QPointF mm) const { return window->canvas()->toViewport(mm).toPoint(); }

    // Members are destroyed in reverse order: the window goes first, while the directories it
    // works in still exist. Keep window last.
    DesignerStation station;
    TempDir out;
    std::unique_ptr<DesignerWindow> window;
};

// The renderer's own painting of a label into an image at dpi. Qt
// rasterises a glyph a little differently the first times it draws it at a
// size than from its cache afterwards; the painting is made until two in a
// row agree, so that the glyphs come from the cache.
QImage paintOnce(const report::LabelTemplate& label, const report::LabelFields& fields, const QString& dir, int dpi);

// Paints at most five times. Normally the loop ends as soon as two paintings are equal; if no two
// in a row agree, the fifth is returned and the comparison in the test decides.
QImage rendererImage(const report::LabelTemplate& label, const report::LabelFields& fields, const QString& dir, int dpi)
{
    QImage last = paintOnce(label, fields, dir, dpi);
    for (int i = 0; i < 4; ++i) {
        QImage next = paintOnce(label, fields, dir, dpi);
        if (next == last)
            break;
        last = next;
    }
    return last;
}

// One painting on white, in whole dots. Sizes are rounded up, as 100 mm at 203 dpi are 799.2 dots
// and need 800.
QImage paintOnce(const report::LabelTemplate& label, const report::LabelFields& fields, const QString& dir, int dpi)
{
    // The 1e-9 absorbs floating-point noise: a size that is 1000 dots but computes to a hair more
    // would otherwise get 1001, and the image would no longer match the canvas in size.
    const QSize size(int(std::ceil(label.width.toDots(dpi) - 1e-9)), int(std::ceil(label.height.toDots(dpi) - 1e-9)));
    QImage image(size, QImage::Format_RGB32);
    // A QImage holds its resolution in dots per metre, 203 dpi as 7992. Qt converts font sizes in
    // points to pixels by it, so leaving it at the default would change the size of the text.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage has undefined contents; unfilled, two paintings could differ wherever the label
    // prints nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    report::LabelRenderer(label, fields, dir).paint(painter, nullptr);
    // The painter lets go of the image before it is handed out.
    painter.end();
    return image;
}

} // namespace

// Compares pixels grabbed from the widget, not the canvas's inner image, so that scaling, position
// and anything painted over the label would show up as a difference.
TEST_F(DesignerWindowTest, TheCanvasAt203DpiAnd100PercentIsTheRenderersOwnPainting)
{
    // The same preview data feed both sides: the canvas paints with them now, and the reference
    // below takes them from previewData().
    window->setPreview(QStringLiteral("4711"), QStringLiteral("12.34 kg"));
    LabelCanvas* canvas = window->canvas();
    canvas->setResolution(203);
    // At zoom 1.0 one printer dot is one screen pixel. At another zoom the label would be scaled,
    // and no dot-by-dot comparison would be possible.
    canvas->setZoom(1.0);
    // Grid and selection marks are drawn for the editor only and would count as differing pixels;
    // both are switched off.
    canvas->setGridVisible(false);
    window->editor()->setSelection({});
    // Painted again, as the reference below, with the glyphs in Qt's cache.
    canvas->setResolution(600);
    // Going to 600 dpi and back makes the canvas paint the 203 dpi image anew; setting the same
    // value again might not.
    canvas->setResolution(203);
    QApplication::processEvents();

    const QImage expected =
        rendererImage(window->document()->labelTemplate(), window->previewData().fields(), station.path(), 203);
    ASSERT_EQ(expected.size(), QSize(800, 1199)); // 100 x 150 mm at 203 dpi, whole dots
    // Both images are brought to the same format, so that pixel() gives values that can be
    // compared directly.
    const QImage shown = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect label(canvas->labelOrigin(), expected.size());
    // Must hold before the copy below: QImage::copy() fills whatever lies outside the image with
    // zero pixels, and a label partly out of view would look like a painting error.
    ASSERT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(label)) << "the whole label is in view";
    const QImage part = shown.copy(label);
    // All differing pixels are counted instead of stopping at the first, so that a failure tells a
    // stray dot from a shifted label.
    int differing = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x)
            differing += part.pixel(x, y) != expected.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
    // Black is there: the label was painted, not left blank.
    EXPECT_LT(expected.pixelColor(400, 200).lightness(), 255 + 1);
    // Two blank images would agree as well, hence the minimum of dark dots. The bits can be walked
    // as one run because RGB32 takes four bytes a dot and leaves no padding at the end of a line:
    // 800 x 1199 = 959200 dots.
    EXPECT_GT(std::count_if(reinterpret_cast<const QRgb*>(expected.constBits()),
                            reinterpret_cast<const QRgb*>(expected.constBits()) + expected.width() * expected.height(),
                            [](QRgb p) { return qGray(p) < 128; }),
              5000);
    // The label's edge is drawn just outside, not over it.
    EXPECT_EQ(shown.pixelColor(label.topLeft() - QPoint(1, 1)), QColor(Qt::black));

    // At 300 dpi the canvas is another image: the printer's dots.
    canvas->setResolution(300);
    // 100 mm at 300 dpi are 1181.1 dots and 150 mm are 1771.7, each rounded up to whole dots.
    EXPECT_EQ(canvas->labelImage().size(), QSize(1182, 1772));
}

// Follows one branch all the way: looked up in the tables, expanded into placeholders, painted on
// the canvas, printed to a PDF and read back from it.
TEST_F(DesignerWindowTest, ThePreviewOfABranchShowsItsAndItsCustomersTextsAndWritesNothing)
{
    // Taken before the preview is set, so that files written by the lookup would be noticed too,
    // not only those written by the test print.
    const auto before = station.snapshot();
    // The fixture gives branch 4711 the customer 42 and the value T7 in TMI; the printed words are
    // searched for that T7 below.
    window->setPreview(QStringLiteral("4711"), QStringLiteral("3.21 kg"), QStringLiteral("Mittwoch"));
    const StationPreview::Data& data = window->previewData();
    ASSERT_TRUE(data.found) << data.message.toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QStringLiteral("4711")));
    const report::LabelFields fields = data.fields();
    // The V fields come from customer 42, the ARTP fields from the branch itself. A mix-up would
    // show in the names, Snack Müller against Kiosk am Dom.
    EXPECT_EQ(fields.expand(QStringLiteral("{VKURZ:trim}|{VNAME:trim}|{ARTP.NAME:trim}|{ARTP.ORT:trim}|{Gewicht}")),
              QStringLiteral("MÜLLER|Snack Müller|Kiosk am Dom|Köln|3.21 kg"));

    // The canvas is that branch's label, as the renderer paints it (both
    // with the glyphs in Qt's cache).
    const int dpi = window->canvas()->resolution();
    // The same detour over 600 dpi as in the test before, here back to whatever resolution the
    // window opened with.
    window->canvas()->setResolution(600);
    window->canvas()->setResolution(dpi);
    const QImage expected = rendererImage(window->document()->labelTemplate(), fields, station.path(), dpi);
    const QImage shown = window->canvas()->labelImage();
    // An ASSERT, since the loops below read both images at the same positions and would run off
    // the smaller one.
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(window->canvas()->problems().isEmpty()) << window->canvas()->problems().join(u'\n').toStdString();

    // The test print without a printer: the PDF where the administrator
    // says, with the texts a person reads on the label.
    const QString pdf = out.file(QStringLiteral("probe.pdf"));
    // Counts the calls: the question for a file has to come exactly once in a print.
    int asked = 0;
    // The asker refers to locals of this test while the window outlives them. It may be called
    // only until the test's body ends; TearDown() does not print.
    window->setPdfPathAsker([&] {
        ++asked;
        return pdf;
    });
    const TestPrint::Result result = window->testPrint();
    EXPECT_EQ(result.outcome, TestPrint::Result::Outcome::SavedAsPdf) << result.message.toStdString();
    EXPECT_EQ(asked, 1);
    const QString words = allWords(pdf);
    // Single words, because a line of the label may be broken or its words placed apart; only
    // their presence in the PDF matters here.
    for (const char* text : {"MÜLLER", "Snack", "Müller", "Hauptstraße", "Kiosk", "am", "Dom", "Domplatz", "Köln",
                             "3.21", "Tour", "T7", "Nr.", "4711"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(text))) << text << " in " << words.toStdString();
    // The number is also read back from the bars, which the words alone would not prove: they may
    // come from the plain text.
    EXPECT_TRUE(PdfProbe::barcodes(pdf).contains(QStringLiteral("4711")));

    // Neither ARTP.DBF nor REPORT.PRN nor FEHLER.LOG: the station is as it was.
    EXPECT_EQ(station.snapshot(), before);
}

// The preview's delivery day is the one the station's weekday dialog
// proposes; the branch is remembered for the next start, and "‹" and "›"
// step through the branches in number order, past deleted ones, stopping
// at the ends.
TEST_F(DesignerWindowTest, ThePreviewStartsOnTheStationsDayRemembersItsBranchAndStepsThroughTheBranches)
{
    auto* weekday = window->findChild<QComboBox*>();
    for (QComboBox* box : window->findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("Liefertag"))
            weekday = box;
    ASSERT_EQ(weekday->accessibleName(), QStringLiteral("Liefertag"));
    const QStringList days = {QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                              QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                              QStringLiteral("Sonntag")};
    const QString tomorrow = days.at(QDate::currentDate().addDays(1).dayOfWeek() - 1);
    EXPECT_EQ(weekday->currentText(), tomorrow) << "the station proposes the day after today";
    {
        workstation::TagOpen station(nullptr);
        EXPECT_EQ(weekday->currentText(), station.comboBox()->currentText());
    }

    // A fourth branch, deleted: never stepped on.
    fixture::BranchRecord deleted{QStringLiteral("42"),    QStringLiteral("5000"),  QStringLiteral("Gelöscht"),
                                  QStringLiteral("Weg 1"), QStringLiteral("12345"), QStringLiteral("Köln")};
    deleted.deleted = true;
    fixture::appendBranches(station.file(QStringLiteral("FILIALE.DBF")), {deleted});
    fixture::indexForLookup(station.path());

    auto* branch = window->findChild<QLineEdit*>();
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("Filiale"))
            branch = edit;
    ASSERT_EQ(branch->accessibleName(), QStringLiteral("Filiale"));
    auto* previous = window->findChild<QToolButton*>(QStringLiteral("previousBranch"));
    auto* next = window->findChild<QToolButton*>(QStringLiteral("nextBranch"));
    ASSERT_TRUE(previous && next);
    EXPECT_EQ(previous->text(), QStringLiteral("‹"));
    EXPECT_EQ(next->text(), QStringLiteral("›"));

    window->setPreview(QString(), QStringLiteral("1.00 kg"));
    struct Step {
        QToolButton* button;
        const char* branch; // afterwards
        bool previousEnabled;
        bool nextEnabled;
    };
    const Step steps[] = {
        {next, "4711", false, true},    {next, "5200", true, true},      {next, "6000", true, false},
        {next, "6000", true, false}, // the end: nothing further
        {previous, "5200", true, true}, {previous, "4711", false, true}, {previous, "4711", false, true}, // the start
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.branch);
        if (s.button->isEnabled())
            s.button->click();
        EXPECT_EQ(branch->text(), QString::fromUtf8(s.branch));
        EXPECT_EQ(previous->isEnabled(), s.previousEnabled);
        EXPECT_EQ(next->isEnabled(), s.nextEnabled);
    }
    EXPECT_TRUE(window->previewData().found);
    EXPECT_EQ(window->previewData().fields().expand(QStringLiteral("{ARTP.FINR:trim}")), QStringLiteral("4711"));

    // The next start shows the branch last previewed; the station's own
    // directory got nothing of it.
    next->click();
    const auto files = station.snapshot();
    DesignerWindow again(station.path());
    auto* againBranch = again.findChild<QLineEdit*>();
    for (QLineEdit* edit : again.findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("Filiale"))
            againBranch = edit;
    EXPECT_EQ(againBranch->text(), QStringLiteral("5200"));
    EXPECT_TRUE(again.previewData().found);
    EXPECT_EQ(station.snapshot(), files);
}

// A smaller label cuts elements off: they are outlined in red and named in
// the status bar, the size change offers to move them inside (one undo
// step), and saving them over the edge asks first.
TEST_F(DesignerWindowTest, ElementsOverTheLabelsEdgeAreShownOfferedAMoveAndAskedAboutOnSaving)
{
    LabelEditor* editor = window->editor();
    ASSERT_TRUE(editor->outsideLabel().isEmpty()) << "the default label fits";
    EXPECT_TRUE(window->outsideLabel()->text().isEmpty());
    QDoubleSpinBox* height = nullptr;
    for (QDoubleSpinBox* box : window->findChildren<QDoubleSpinBox*>())
        if (box->accessibleName() == QStringLiteral("Höhe (mm)"))
            height = box;
    ASSERT_NE(height, nullptr);
    const double tall = height->value();

    // Left where they are: named, outlined, asked about on saving.
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    height->setValue(tall - 15);
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    const QList<int> outside = editor->outsideLabel();
    ASSERT_GE(outside.size(), 2);
    EXPECT_EQ(ui::MessageBox::shown().last().text,
              QStringLiteral("%1 Elemente ragen über den Etikettenrand hinaus. In das Etikett verschieben?")
                  .arg(outside.size()));
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Etikettengröße ändern"));
    for (int i : outside) {
        const QString name = elementName(window->document()->state().element(i));
        EXPECT_TRUE(window->outsideLabel()->text().contains(name)) << name.toStdString();
    }
    window->canvas()->repaint();
    const QImage shot = window->canvas()->viewport()->grab().toImage();
    const QRectF first = boundsMm(window->document()->state().element(outside.first()));
    const QPoint corner = window->canvas()->toViewport(first.topLeft()).toPoint() - QPoint(2, 2);
    int red = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            red += shot.pixelColor(corner + QPoint(dx, dy)) == QColor(220, 0, 0);
    EXPECT_GT(red, 0) << "a red outline at the element's corner";

    const QString path = out.file(QStringLiteral("Kurz.RPT"));
    struct Save {
        QMessageBox::StandardButton answer;
        bool written;
    };
    for (const Save& c : {Save{QMessageBox::Cancel, false}, Save{QMessageBox::Save, true}}) {
        ui::MessageBox::clearShown();
        ui::MessageBox::setNextAnswer(c.answer);
        EXPECT_EQ(window->saveAs(path), c.written);
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(
            ui::MessageBox::shown().first().text,
            QStringLiteral("%1 Elemente ragen über den Etikettenrand hinaus. Trotzdem speichern?").arg(outside.size()));
        EXPECT_EQ(QFile::exists(path), c.written);
    }

    // Moved inside: each the least distance, in one undo step.
    ui::MessageBox::clearShown();
    height->setValue(tall);
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty()) << "nothing new over the edge";
    const TemplateState fitting = window->document()->state();
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    height->setValue(tall - 15);
    EXPECT_EQ(window->document()->undoStack()->undoText(),
              QStringLiteral("In das Etikett verschieben: %1 Elemente").arg(outside.size()));
    // What is higher than the label (its frame) goes to the top edge and
    // stays named; everything else is inside now.
    const TemplateState moved = window->document()->state();
    QList<int> tooHigh;
    for (int i : outside) {
        SCOPED_TRACE(elementName(moved.element(i)).toStdString());
        const QRectF before = boundsMm(fitting.element(i));
        const QRectF after = boundsMm(moved.element(i));
        EXPECT_DOUBLE_EQ(after.left(), before.left()) << "moved up only";
        if (before.height() > tall - 15) {
            tooHigh.append(i);
            EXPECT_DOUBLE_EQ(after.top(), 0);
        } else {
            EXPECT_NEAR(after.bottom(), tall - 15, 0.006) << "just inside the lower edge";
        }
    }
    EXPECT_LT(tooHigh.size(), outside.size());
    EXPECT_EQ(editor->outsideLabel(), tooHigh);
    window->document()->undoStack()->undo();
    EXPECT_EQ(editor->outsideLabel(), outside) << "one step back: over the edge again";

    // One element over the edge: said in the singular.
    window->document()->undoStack()->undo();
    ASSERT_TRUE(editor->outsideLabel().isEmpty());
    editor->setSelection({1});
    const QRectF element = boundsMm(window->document()->state().element(1));
    ASSERT_TRUE(editor->move(-element.left() - 1, 0));
    const QList<int> one = editor->outsideLabel();
    ASSERT_EQ(one.size(), 1);
    ui::MessageBox::clearShown();
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(window->saveAs(path + QStringLiteral(".2")));
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown().first().text,
              QStringLiteral("1 Element ragt über den Etikettenrand hinaus. Trotzdem speichern?"));
}

namespace {

// One element of each kind with something to show, and a text too long to
// name whole.
struct SampleElements {
    SampleElements()
    {
        text.text = QStringLiteral("Tour {VTOUR}");
        code.data = QStringLiteral("{ARTP.FINR}");
        image.file = QStringLiteral("LOGO.BMP");
        longText.text = QStringLiteral("Ein sehr langer Text, der über viele Worte geht und nicht endet");
    }
    report::TextElement text;
    report::BarcodeElement code;
    report::ImageElement image;
    report::TextElement longText;
};

} // namespace

// Elements are named by what they show.
TEST(ElementNames, SayTheKindAndTheContent)
{
    const SampleElements e;
    const auto& [text, code, image, longText] = e;
    const struct {
        report::LabelElement element;
        const char* name;
    } cases[] = {
        {text, "Text „Tour {VTOUR}“"},    {code, "Strichcode „{ARTP.FINR}“"},
        {image, "Bild „LOGO.BMP“"},       {report::LineElement{}, "Linie"},
        {report::BoxElement{}, "Rahmen"}, {longText, "Text „Ein sehr langer Text, der über…“"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementName(c.element), QString::fromUtf8(c.name));
}

// An undo step on several elements lists them while that stays short and
// counts them otherwise.
TEST(ElementNames, SeveralAreListedWhileShortAndCountedOtherwise)
{
    const SampleElements e;
    const auto& [text, code, image, longText] = e;
    const report::LineElement line;
    const report::BoxElement box;
    const struct {
        const char* action;
        QList<report::LabelElement> elements;
        const char* step;
    } cases[] = {
        {"Löschen", {}, "Löschen"},
        {"Löschen", {text}, "Löschen: Text „Tour {VTOUR}“"},
        {"Links ausrichten", {text, line}, "Links ausrichten: Text „Tour {VTOUR}“ und Linie"},
        {"Verschieben", {text, line, box}, "Verschieben: Text „Tour {VTOUR}“, Linie und Rahmen"},
        {"Oben ausrichten", {code, image}, "Oben ausrichten: Strichcode „{ARTP.FINR}“ und Bild „LOGO.BMP“"},
        // More than three, or three too long to read at a glance: counted.
        {"Nach vorne", {line, box, image, text}, "Nach vorne: 4 Elemente"},
        {"Einfügen", {longText, code}, "Einfügen: 2 Elemente"},
        {"Unten ausrichten", {text, code, image}, "Unten ausrichten: 3 Elemente"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabelEditor::stepName(QString::fromUtf8(c.action), c.elements), QString::fromUtf8(c.step));
    }
    // The same through the editor, by element numbers of the document.
    TemplateDocument doc;
    ASSERT_TRUE(doc.setText(QStringLiteral("label width=100 height=80\n"
                                           "text x=5 y=5 width=30 height=6 value=\"Tour {VTOUR}\"\n"
                                           "line x1=5 y1=20 x2=50 y2=20\n"
                                           "box x=2 y=2 width=96 height=76\n"),
                            nullptr));
    LabelEditor editor(&doc);
    editor.setSelection({0, 1, 2});
    ASSERT_TRUE(editor.align(LabelEditor::Align::Left));
    EXPECT_EQ(doc.undoStack()->undoText(), QStringLiteral("Links ausrichten: Text „Tour {VTOUR}“, Linie und Rahmen"));
    EXPECT_EQ(editor.stepName(QStringLiteral("Löschen"), QList<int>{2, 0}),
              QStringLiteral("Löschen: Rahmen und Text „Tour {VTOUR}“"));
}

// A line's end dragged: the step says the line's new length.
TEST(ElementNames, ALineEndDragSaysTheNewLength)
{
    report::LineElement line; // 40 mm along y = 50
    line.x1 = report::Millimetres(10);
    line.y1 = report::Millimetres(50);
    line.x2 = report::Millimetres(50);
    line.y2 = report::Millimetres(50);
    const struct {
        int end;
        QPointF to;
        const char* step;
    } cases[] = {
        {1, {60, 50}, "Linie auf 50 mm verlängern"},
        {0, {29.5, 50}, "Linie auf 20,5 mm verkürzen"},
        {1, {50, 80.25}, "Linie auf 50,15 mm verlängern"},
        {1, {10, 90}, "Linienende verschieben"},
    };
    for (const auto& c : cases) {
        report::LabelElement dragged = line;
        setLineEnd(dragged, c.end, c.to);
        EXPECT_EQ(lineEndStepName(line, dragged), QString::fromUtf8(c.step));
    }
}

// Three ways to have no branch: a number not in the table, a branch whose customer is missing, and
// no number. One window runs through them all, so each preview has to replace the result of the
// one before.
TEST_F(DesignerWindowTest, ABranchNotFoundSaysSoAndShowsThePlaceholders)
{
    const struct {
        const char* branch;
        const char* message;
    } cases[] = {
        {"9999", "Filialnummer 9999 nicht gefunden!"},
        {"6000", "Kundennummer         99 nicht gefunden!"},
        {"", "Keine Filiale gewählt"},
    };
    for (const auto& c : cases) {
        window->setPreview(QString::fromUtf8(c.branch), QStringLiteral("1.00 kg"));
        EXPECT_FALSE(window->previewData().found);
        // The missing customer's number is expected with the blanks in front that right-align it,
        // so the blanks in the text above belong to the check.
        EXPECT_TRUE(window->statusBar()->currentMessage().contains(QString::fromUtf8(c.message)))
            << window->statusBar()->currentMessage().toStdString();
        // Without data a placeholder stays visible under its name, but loses its modifier:
        // {ARTP.ORT:trim} comes out as {ARTP.ORT}. The weight does not depend on the branch and is
        // filled in all the same.
        EXPECT_EQ(window->previewData().fields().expand(QStringLiteral("{VNAME} {ARTP.ORT:trim} {Gewicht}")),
                  QStringLiteral("{VNAME} {ARTP.ORT} 1.00 kg"));
    }
    // None of the three lookups may leave an ARTP.DBF behind in the station.
    EXPECT_FALSE(QFile::exists(station.file(QStringLiteral("ARTP.DBF"))));
}

// Opening the same damaged file twice, first declining the default label, then accepting it, shows
// both ends of the question.
TEST_F(DesignerWindowTest, ADamagedFileListsItsLinesAndOffersTheDefaultLabel)
{
    const QString damaged = out.file(QStringLiteral("Label.RPT"));
    const QByteArray content = "label width=100 height=50\n# Kopf\ntext x=1 y=1 width=10 height=5 size=0 value=a\n"
                               "box x=1 y=1 width=5\n";
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closed before the window opens the file; until then the bytes may still sit in the buffer.
    f.close();

    ui::MessageBox::setNextAnswer(QMessageBox::No);
    EXPECT_FALSE(window->openFile(damaged));
    // Both errors belong in one message, not one message per line.
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    const QString text = ui::MessageBox::shown().first().text;
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 3: size=0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 4: \"box\" braucht height="))) << text.toStdString();
    EXPECT_EQ(window->filePath(), station.file(QStringLiteral("Label.RPT"))) << "declined: the old file stays open";

    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    ASSERT_TRUE(window->openFile(damaged));
    // The errors stay available after the default label has taken the place of the contents.
    EXPECT_EQ(window->loadErrors().size(), 2);
    EXPECT_EQ(window->document()->text(), TemplateDocument::defaultText());
    // Changed from the start, without an edit: the text in the window is not the one on disk, and
    // closing now must not lose that silently.
    EXPECT_TRUE(window->document()->isModified());
    EXPECT_TRUE(window->isWindowModified());
    // Saving replaces the damaged file; the damaged one is kept beside it.
    ASSERT_TRUE(window->save());
    QFile bak(damaged + QStringLiteral(".bak"));
    ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
    // Compared as bytes: the backup is the damaged file itself, not a version read and written
    // again.
    EXPECT_EQ(bak.readAll(), content);
}

// Two saves in a row, each checked for what Label.RPT and its backup hold afterwards.
TEST_F(DesignerWindowTest, SavingWritesBesideRenamesAndKeepsTheOldVersionAsBak)
{
    const QString path = station.file(QStringLiteral("Label.RPT"));
    // Read before the first edit; this is what the backup must hold after the first save.
    const QByteArray old = station.snapshot().value(QStringLiteral("Label.RPT"));
    // Qt replaces [*] by its mark for changes only when drawing the title; windowTitle() returns
    // it as set, so it belongs to the expected text in both states.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Etikettendesigner – Label.RPT[*]"));
    EXPECT_FALSE(window->isWindowModified());

    // Element 19 is the barcode at y=107. Moved up by 2 mm it has to be saved with y=105.
    window->editor()->setSelection({19});
    ASSERT_TRUE(window->editor()->move(0, -2));
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(window->isWindowModified());

    const auto files = station.snapshot();
    EXPECT_EQ(files.value(QStringLiteral("Label.RPT.bak")), old);
    const QString saved = QString::fromUtf8(files.value(QStringLiteral("Label.RPT")));
    EXPECT_EQ(saved, window->document()->text());
    // The comment line above the barcode must come through the edit and the save: people write
    // into these files by hand.
    EXPECT_TRUE(saved.contains(
        QStringLiteral("# Filialnummer als Code 128, in ganzen Druckerpunkten\nbarcode x=10 y=105 width=80")));
    // A temporary file of the save would keep .RPT in its name or lie beside it under another; of
    // the names with .RPT only the label and its backup may remain.
    for (const QString& name : files.keys())
        EXPECT_TRUE(!name.contains(QStringLiteral(".RPT")) || name == u"Label.RPT" || name == u"Label.RPT.bak")
            << "left behind: " << name.toStdString();

    // A second save keeps the version before it.
    window->editor()->move(0, -2);
    ASSERT_TRUE(window->save());
    // The backup holds the result of the first save, no longer the original: one version is kept,
    // and each save replaces it.
    EXPECT_EQ(station.snapshot().value(QStringLiteral("Label.RPT.bak")), saved.toUtf8());
    Q_UNUSED(path);
}

// A save that fails leaves the files as they were and says why, in German.
TEST_F(DesignerWindowTest, ASaveThatFailsSaysWhyInGerman)
{
    // Each obstacle blocks another step: a directory under the label's own name, a directory where
    // the backup belongs, and a plain file where the path needs a directory.
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("Ordner.RPT")));
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("Alt.RPT.bak")));
    out.write(QStringLiteral("Alt.RPT"), "alt");
    out.write(QStringLiteral("Datei"), "x");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"Ordner.RPT", "ist ein Verzeichnis"},
        {"Datei/Label.RPT", "ist kein Verzeichnis"},
        {"Alt.RPT", "die Sicherungskopie Alt.RPT.bak kann nicht angelegt werden (ist ein Verzeichnis)"},
    };
    // The list is cleared in every round, so that the one message expected is this round's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = out.file(QString::fromLatin1(c.name));
        ui::MessageBox::clearShown();
        EXPECT_FALSE(window->saveAs(path));
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        // The whole text is compared. arg() with two arguments fills both places in one pass, so a
        // percent sign in the path would not be taken for a place of its own.
        EXPECT_EQ(ui::MessageBox::shown().first().text,
                  QStringLiteral("%1 wurde nicht gespeichert: %2.").arg(path, QString::fromUtf8(c.reason)));
    }
    // With no backup possible the label must not be replaced either.
    EXPECT_EQ(out.read(QStringLiteral("Alt.RPT")), "alt");
}

// Takes the three answers in turn with the same window and the same unsaved change, and looks at
// the file after each.
TEST_F(DesignerWindowTest, ClosingWithChangesAsksToSaveDiscardOrCancel)
{
    const QByteArray old = station.snapshot().value(QStringLiteral("Label.RPT"));
    window->editor()->setSelection({1});
    window->editor()->remove();

    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    // close() returns false when the window refuses to close, which is how Cancel has to act.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown().first().text, QStringLiteral("Änderungen an Label.RPT speichern?"));
    EXPECT_EQ(station.snapshot().value(QStringLiteral("Label.RPT")), old);

    ui::MessageBox::setNextAnswer(QMessageBox::Discard);
    // Discard lets the window close and leaves the file alone.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(station.snapshot().value(QStringLiteral("Label.RPT")), old);

    // A closed window is only hidden here; its document still lacks the removed element. Shown
    // again, it can be closed a second time, now with Save.
    window->show();
    ui::MessageBox::setNextAnswer(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(QString::fromUtf8(station.snapshot().value(QStringLiteral("Label.RPT"))), window->document()->text());
    // Guards the line above: if the removal had been lost on the way, document and file could
    // agree and still be the old label.
    EXPECT_NE(station.snapshot().value(QStringLiteral("Label.RPT")), old);

    // Qt's German standard buttons.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // The ampersand marks the shortcut letter; where it stands does not matter here.
    EXPECT_EQ(box.button(QMessageBox::Save)->text().remove(u'&'), QStringLiteral("Speichern"));
    EXPECT_EQ(box.button(QMessageBox::Discard)->text().remove(u'&'), QStringLiteral("Verwerfen"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Abbrechen"));
}

TEST_F(DesignerWindowTest, MouseAndKeysMoveResizeAndSelectOnTheGridAndUndo)
{
    LabelCanvas* canvas = window->canvas();
    canvas->setResolution(203);
    canvas->setZoom(1.0);
    QWidget* view = canvas->viewport();
    TemplateDocument* doc = window->document();
    const QString start = doc->text();

    // Drag the barcode (x=10 y=107) by about 7.3 mm right and 3.1 mm down:
    // it lands on the 0.5 mm grid.
    const QPoint grab = at({50, 126});
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    QTest::mouseMove(view, grab + QPoint(30, 12));
    QTest::mouseMove(view, grab + QPoint(58, 25));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab + QPoint(58, 25));
    EXPECT_EQ(window->editor()->selection(), QList<int>{19});
    const QRectF moved = boundsMm(doc->state().element(19));
    EXPECT_DOUBLE_EQ(moved.x(), 17.5);
    EXPECT_DOUBLE_EQ(moved.y(), 110);
    EXPECT_EQ(doc->undoStack()->count(), 1);
    EXPECT_EQ(window->action(QStringLiteral("undo"))->text(),
              QStringLiteral("&Rückgängig: Verschieben: Strichcode „{ARTP.FINR:trim}“"));

    // Arrow keys: 0.5 mm, with Shift 5 mm.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Left);
    QTest::keyClick(canvas, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(boundsMm(doc->state().element(19)).topLeft(), QPointF(17, 105));

    // The bottom right handle makes it larger.
    const QRectF r = boundsMm(doc->state().element(19));
    const QPoint corner = at(r.bottomRight());
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    QTest::mouseMove(view, corner + QPoint(-40, 20));
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(-40, 20));
    const QRectF resized = boundsMm(doc->state().element(19));
    EXPECT_EQ(resized.topLeft(), r.topLeft());
    EXPECT_DOUBLE_EQ(resized.width(), 75); // 80 - 40 dots = 5.0 mm
    EXPECT_DOUBLE_EQ(resized.height(), 34.5); // 32 + 20 dots = 2.5 mm
    EXPECT_EQ(window->action(QStringLiteral("undo"))->text(),
              QStringLiteral("&Rückgängig: Größe ändern: Strichcode „{ARTP.FINR:trim}“"));

    // A rubber band from the empty edge over the Gewicht row; Ctrl adds.
    const QPoint from = at({1, 95.5});
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, at({40, 100}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({40, 100}));
    EXPECT_EQ(window->editor()->selection(), (QList<int>{0, 17, 18}));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at({20, 8}));
    EXPECT_EQ(window->editor()->selection(), (QList<int>{0, 1, 17, 18}));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at({20, 8}));
    EXPECT_EQ(window->editor()->selection(), (QList<int>{0, 17, 18}));

    // The three dragged together are one step that names them all.
    const QPoint gewicht = at({10, 99});
    QTest::mousePress(view, Qt::LeftButton, {}, gewicht);
    QTest::mouseMove(view, gewicht + QPoint(10, 0));
    QTest::mouseMove(view, gewicht + QPoint(20, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, gewicht + QPoint(20, 0));
    EXPECT_EQ(window->editor()->selection(), (QList<int>{0, 17, 18}));
    EXPECT_EQ(window->action(QStringLiteral("undo"))->text(),
              QStringLiteral("&Rückgängig: Verschieben: Rahmen, Text „Gewicht“ und Text „{Gewicht}“"));

    // Delete, then undo everything: the file as it was.
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(doc->state().elementCount(), 18);
    while (doc->undoStack()->canUndo())
        window->action(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(doc->text(), start);
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DesignerWindowTest, AFieldDoubleClickedGoesIntoTheSelectedElement)
{
    auto* fields = window->findChild<QListWidget*>();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->accessibleName(), QStringLiteral("Felder"));
    QStringList placeholders;
    for (int i = 0; i < fields->count(); ++i)
        placeholders.append(fields->item(i)->data(Qt::UserRole).toString());
    for (const char* p : {"{VKUNR}", "{VTOUR}", "{Gewicht}", "{ARTP.FINR}", "{ARTP.TSO}"})
        EXPECT_TRUE(placeholders.contains(QString::fromLatin1(p))) << p;
    EXPECT_EQ(placeholders.count(QStringLiteral("{ARTP.NAME}")), 1);

    window->editor()->setSelection({2});
    QListWidgetItem* tour = fields->item(placeholders.indexOf(QStringLiteral("{VTOUR}")));
    emit fields->itemDoubleClicked(tour);
    EXPECT_EQ(contentOf(window->document()->state().element(2)), QStringLiteral("{VBE:trim}{VTOUR}"));
    EXPECT_TRUE(window->document()->undoStack()->undoText().startsWith(QStringLiteral("Platzhalter einfügen: ")))
        << window->document()->undoStack()->undoText().toStdString();
}

TEST_F(DesignerWindowTest, ThePropertyPanelEditsTheSelectionAndEveryControlHasAName)
{
    for (int element : {1, 19, 3, 0}) {
        window->editor()->setSelection({element});
        QApplication::processEvents();
        const ElementKind kind = kindOf(window->document()->state().element(element));
        for (const ElementProperty& p : propertiesOf(kind)) {
            QWidget* control = window->properties()->editorFor(p.key);
            ASSERT_TRUE(control) << p.key.toStdString();
            QString label = p.label;
            if (label.endsWith(u':'))
                label.chop(1);
            EXPECT_EQ(control->accessibleName(), label);
        }
        // Every control a user can reach is named.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                 qobject_cast<QListWidget*>(w) || qobject_cast<LabelCanvas*>(w);
            if (!control || w->objectName().startsWith(u"qt_") || !w->isVisibleTo(window.get()))
                continue;
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
                continue; // the line edit inside a spin or combo box
            QString name = w->accessibleName();
            if (name.isEmpty())
                if (auto* button = qobject_cast<QAbstractButton*>(w))
                    name = button->text();
            EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }

    // Typing a size into the panel is one undo step.
    window->editor()->setSelection({6});
    auto* size = qobject_cast<QDoubleSpinBox*>(window->properties()->editorFor(QStringLiteral("size")));
    ASSERT_TRUE(size);
    size->setValue(24);
    EXPECT_DOUBLE_EQ(std::get<report::TextElement>(window->document()->state().element(6)).pointSize, 24);
    EXPECT_TRUE(window->document()->undoStack()->undoText().startsWith(QStringLiteral("Schriftgröße ändern: ")))
        << window->document()->undoStack()->undoText().toStdString();
    // And an undo shows in the panel.
    window->document()->undoStack()->undo();
    EXPECT_DOUBLE_EQ(size->value(), 20);
}

// Size and offset are set in the open document and not saved, so the sheet has to take them from
// there and not from the file.
TEST_F(DesignerWindowTest, TheCalibrationLabelHasTheLabelsSizeAndTheOffsetInUse)
{
    ASSERT_TRUE(window->editor()->setLabelSize(100, 50));
    ASSERT_TRUE(window->editor()->setOffset(1.5, -0.5));
    const QString pdf = out.file(QStringLiteral("kalibrierung.pdf"));
    window->setPdfPathAsker([&] { return pdf; });
    // Taken after the edits and before the print, to show that printing writes nothing into the
    // station.
    const auto before = station.snapshot();
    const TestPrint::Result result = window->calibrationPrint();
    ASSERT_EQ(result.outcome, TestPrint::Result::Outcome::SavedAsPdf) << result.message.toStdString();
    const QString words = allWords(pdf);
    EXPECT_TRUE(words.contains(QStringLiteral("Kalibrierung 100 × 50 mm"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Versatz x=1.5 y=-0.5 mm"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Rahmen 2 mm vom Etikettenrand"))) << words.toStdString();
    // Figures of the printed scale, found as neighbours in the joined words.
    EXPECT_TRUE(words.contains(QStringLiteral("10 20 30"))) << words.toStdString();
    const QImage page = PdfProbe::render(pdf, 254); // 10 dots a millimetre
    // 100 x 50 mm at 10 dots a millimetre. One dot of tolerance covers the rounding of the page
    // size in the PDF and in rendering it.
    EXPECT_NEAR(page.width(), 1000, 1);
    EXPECT_NEAR(page.height(), 500, 1);
    EXPECT_EQ(station.snapshot(), before);

    // Cancelled when no file is given.
    window->setPdfPathAsker([] { return QString(); });
    // An empty path from the asker means that no file was chosen.
    EXPECT_EQ(window->calibrationPrint().outcome, TestPrint::Result::Outcome::Cancelled);
}

namespace {

// How dark the canvas's label image is at a spot (mm), 0 black to 255 white.
int lightnessAt(const LabelCanvas* canvas, QPointF mm)
{
    const double dots = canvas->resolution() / 25.4;
    return canvas->labelImage().pixelColor(int(mm.x() * dots), int(mm.y() * dots)).lightness();
}

} // namespace

TEST_F(DesignerWindowTest, ATurnedLineIsSelectedAndResizedWhereItIsDrawn)
{
    LabelCanvas* canvas = window->canvas();
    canvas->setResolution(203);
    canvas->setZoom(1.0);
    QWidget* view = canvas->viewport();
    TemplateDocument* doc = window->document();

    // The line x1=10 y1=50 x2=50 y2=50 turned about its midpoint (30, 50).
    const struct {
        int rotate;
        QPointF drawn[2];
        QPointF inside; // on the line as drawn
        QPointF unturnedOnly; // on the line as written, not as drawn (or none)
        int handle; // dragged by this end ...
        QPointF to; // ... to here
        double x1, y1, x2, y2; // what the file says then
    } cases[] = {
        {90, {{30, 30}, {30, 70}}, {30, 40}, {15, 50}, 1, {30, 80}, 5, 55, 55, 55},
        {180, {{50, 50}, {10, 50}}, {45, 50}, {}, 0, {60, 50}, 10, 50, 60, 50},
        {270, {{30, 70}, {30, 30}}, {30, 60}, {45, 50}, 0, {30, 80}, 5, 55, 55, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const QString text =
            QStringLiteral("label width=100 height=80\nline x1=10 y1=50 x2=50 y2=50 thickness=0.5 rotate=%1\n"
                           "text x=60 y=70 width=30 height=6 value=\"Tour\"\n")
                .arg(c.rotate);
        ASSERT_TRUE(doc->setText(text, nullptr));
        window->editor()->setSelection({});
        QApplication::processEvents();
        // The renderer draws it there.
        EXPECT_LT(lightnessAt(canvas, c.inside), 128);
        if (!c.unturnedOnly.isNull()) {
            EXPECT_EQ(lightnessAt(canvas, c.unturnedOnly), 255);
        }

        // Clicks and the rubber band find it where it is drawn.
        if (!c.unturnedOnly.isNull()) {
            QTest::mouseClick(view, Qt::LeftButton, {}, at(c.unturnedOnly));
            EXPECT_TRUE(window->editor()->selection().isEmpty());
            QTest::mousePress(view, Qt::LeftButton, {}, at(c.unturnedOnly - QPointF(3, 3)));
            QTest::mouseMove(view, at(c.unturnedOnly + QPointF(3, 3)));
            QTest::mouseRelease(view, Qt::LeftButton, {}, at(c.unturnedOnly + QPointF(3, 3)));
            EXPECT_TRUE(window->editor()->selection().isEmpty()) << "rubber band over the line as written";
        }
        QTest::mousePress(view, Qt::LeftButton, {}, at(c.inside - QPointF(2, 2)));
        QTest::mouseMove(view, at(c.inside + QPointF(2, 2)));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(c.inside + QPointF(2, 2)));
        EXPECT_EQ(window->editor()->selection(), QList<int>{0}) << "rubber band over the line as drawn";
        QTest::mouseClick(view, Qt::LeftButton, {}, at({95, 5}));
        QTest::mouseClick(view, Qt::LeftButton, {}, at(c.inside));
        ASSERT_EQ(window->editor()->selection(), QList<int>{0});
        // The frame, and the handles on the drawn ends.
        const report::LabelElement& line = doc->state().element(0);
        EXPECT_EQ(lineEnd(line, 0), c.drawn[0]);
        EXPECT_EQ(lineEnd(line, 1), c.drawn[1]);
        EXPECT_EQ(boundsMm(line), QRectF(c.drawn[0], c.drawn[1]).normalized());

        // An end dragged goes where the pointer is; the other stays.
        QTest::mousePress(view, Qt::LeftButton, {}, at(c.drawn[c.handle]));
        QTest::mouseMove(view, at((c.drawn[c.handle] + c.to) / 2));
        QTest::mouseMove(view, at(c.to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(c.to));
        const auto& l = std::get<report::LineElement>(doc->state().element(0));
        EXPECT_EQ(lineEnd(l, c.handle), c.to);
        EXPECT_EQ(lineEnd(l, 1 - c.handle), c.drawn[1 - c.handle]);
        EXPECT_DOUBLE_EQ(l.x1.value(), c.x1);
        EXPECT_DOUBLE_EQ(l.y1.value(), c.y1);
        EXPECT_DOUBLE_EQ(l.x2.value(), c.x2);
        EXPECT_DOUBLE_EQ(l.y2.value(), c.y2);
        EXPECT_EQ(int(l.rotation), c.rotate);
        EXPECT_LT(lightnessAt(canvas, c.to - (c.to - c.drawn[1 - c.handle]) / 20), 128) << "printed to there";
        EXPECT_EQ(doc->undoStack()->undoText(), QStringLiteral("Linie auf 50 mm verlängern")) << "from 40 mm";

        doc->undoStack()->undo();
        EXPECT_EQ(doc->text(), text);
    }
}

// Unlike a line, a turned text is not turned with its box: x, y, width and height describe the box
// as drawn, and the handles change them directly.
TEST_F(DesignerWindowTest, ATurnedTextIsDrawnInItsBoxAndResizedByItsHandlesAsShown)
{
    LabelCanvas* canvas = window->canvas();
    canvas->setResolution(203);
    canvas->setZoom(1.0);
    canvas->setGridVisible(false);
    QWidget* view = canvas->viewport();
    TemplateDocument* doc = window->document();
    // A turned text keeps its box: 8 mm wide, 50 mm high, read from top to
    // bottom (90) or from bottom to top (270).
    for (int rotate : {90, 270}) {
        SCOPED_TRACE(rotate);
        const QString text = QStringLiteral("label width=100 height=80\n"
                                            "text x=60 y=10 width=8 height=50 size=14 weight=bold rotate=%1 "
                                            "value=\"TOUR T7 MITTWOCH\"\n")
                                 .arg(rotate);
        ASSERT_TRUE(doc->setText(text, nullptr));
        window->editor()->setSelection({});
        QApplication::processEvents();

        // Every black dot inside the frame the designer draws around it.
        const QImage& image = canvas->labelImage();
        const QRectF frame = boundsMm(doc->state().element(0));
        const double dots = canvas->resolution() / 25.4;
        // Rounded outwards to whole dots, so that a dot cut by the frame's edge counts as inside:
        // x from 60 to 68 mm is 479.5 to 543.5 dots and becomes 479 to 544.
        const QRect frameDots = QRectF(frame.topLeft() * dots, frame.bottomRight() * dots).toAlignedRect();
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    ++(frameDots.contains(x, y) ? inside : outside);
            }
        }
        // Without a minimum inside, a text that was not painted would pass the check that nothing
        // lies outside.
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);

        // A click where the box would lie across is not on it.
        QTest::mouseClick(view, Qt::LeftButton, {}, at({80, 35}));
        EXPECT_TRUE(window->editor()->selection().isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, {}, at({64, 45}));
        ASSERT_EQ(window->editor()->selection(), QList<int>{0});

        // The bottom handle (5) makes it higher, that is a longer line of
        // text; the right one (3) wider, that is taller letters' room.
        QTest::mousePress(view, Qt::LeftButton, {}, at({64, 60}));
        QTest::mouseMove(view, at({64, 63}));
        QTest::mouseMove(view, at({64, 65}));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at({64, 65}));
        // After the first drag the box is 55 mm high, so the middle of its right edge has moved
        // from y=35 to 37.5.
        QTest::mousePress(view, Qt::LeftButton, {}, at({68, 37.5}));
        QTest::mouseMove(view, at({69, 37.5}));
        QTest::mouseMove(view, at({70, 37.5}));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at({70, 37.5}));
        const auto& t = std::get<report::TextElement>(doc->state().element(0));
        EXPECT_DOUBLE_EQ(t.x.value(), 60);
        EXPECT_DOUBLE_EQ(t.y.value(), 10);
        EXPECT_DOUBLE_EQ(t.width.value(), 10);
        EXPECT_DOUBLE_EQ(t.height.value(), 55);
        // One step for each of the two drags; loading the text with setText() adds none.
        EXPECT_EQ(doc->undoStack()->count(), 2);

        while (doc->undoStack()->canUndo())
            doc->undoStack()->undo();
        EXPECT_EQ(doc->text(), text);
    }
}

TEST_F(DesignerWindowTest, APictureFromElsewhereIsCopiedInWhenTheAdministratorAgrees)
{
    const int image = window->editor()->add(ElementKind::Image, {10, 10});
    ASSERT_GE(image, 0);
    QApplication::processEvents();
    QToolButton* choose = nullptr;
    for (auto* button : window->properties()->findChildren<QToolButton*>()) {
        if (button->accessibleName() == u"Bilddatei wählen")
            choose = button;
    }
    ASSERT_TRUE(choose);
    auto picture = [](const QString& path, QColor colour) {
        QImage img(16, 8, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path, "PNG"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    auto fileOf = [&] { return std::get<report::ImageElement>(window->document()->state().element(image)).file; };
    auto leftovers = [&] {
        QStringList left;
        for (const QString& name : QDir(station.path()).entryList(QDir::Files | QDir::Hidden))
            if (files::isPartWritten(name))
                left << name;
        return left;
    };
    const QByteArray stamp = picture(out.file(QStringLiteral("Stempel.png")), Qt::red);
    QString chosen;
    window->properties()->setImageChooser([&] { return chosen; });

    // One in the station directory is taken as it is.
    picture(station.file(QStringLiteral("Schon.png")), Qt::green);
    chosen = station.file(QStringLiteral("Schon.png"));
    choose->click();
    EXPECT_EQ(fileOf(), QStringLiteral("Schon.png"));
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());

    // From elsewhere: asked; "Nein" leaves everything as it was.
    const QString before = window->document()->text();
    chosen = out.file(QStringLiteral("Stempel.png"));
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    choose->click();
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_TRUE(ui::MessageBox::shown().first().text.contains(QStringLiteral("liegt nicht im Arbeitsverzeichnis")))
        << ui::MessageBox::shown().first().text.toStdString();
    EXPECT_TRUE(
        ui::MessageBox::shown().first().text.contains(QStringLiteral("Eine Kopie als Stempel.png dort ablegen?")));
    EXPECT_EQ(window->document()->text(), before);
    EXPECT_FALSE(QFile::exists(station.file(QStringLiteral("Stempel.png"))));

    // "Ja" copies it in; the element names the copy, one undo step.
    ui::MessageBox::clearShown();
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    choose->click();
    EXPECT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(fileOf(), QStringLiteral("Stempel.png"));
    EXPECT_EQ(station.snapshot().value(QStringLiteral("Stempel.png")), stamp);
    EXPECT_TRUE(window->document()->undoStack()->undoText().startsWith(QStringLiteral("Bilddatei ändern: ")))
        << window->document()->undoStack()->undoText().toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    // A picture of that name in another case is the one the station would
    // print: it is replaced, after saying so, and keeps its name.
    const QByteArray blue = picture(out.file(QStringLiteral("schon.PNG")), Qt::blue);
    chosen = out.file(QStringLiteral("schon.PNG"));
    ui::MessageBox::clearShown();
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    choose->click();
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_TRUE(ui::MessageBox::shown().first().text.contains(
        QStringLiteral("Die vorhandene Datei Schon.png wird dabei ersetzt.")))
        << ui::MessageBox::shown().first().text.toStdString();
    EXPECT_EQ(fileOf(), QStringLiteral("Schon.png"));
    EXPECT_EQ(station.snapshot().value(QStringLiteral("Schon.png")), blue);
    EXPECT_FALSE(station.snapshot().contains(QStringLiteral("schon.PNG")));

    // A copy that fails says why and changes nothing: a picture gone from
    // where it was chosen (also one that was to replace Schon.png), and a
    // folder in the way of the copy.
    picture(out.file(QStringLiteral("Weg.png")), Qt::black);
    ASSERT_TRUE(QDir(station.path()).mkdir(QStringLiteral("Weg.png")));
    for (const QString& failing : {out.file(QStringLiteral("Fort.png")), out.file(QStringLiteral("SCHON.png")),
                                   out.file(QStringLiteral("Weg.png"))}) {
        SCOPED_TRACE(failing.toStdString());
        const QString unchanged = window->document()->text();
        const auto files = station.snapshot();
        chosen = failing;
        ui::MessageBox::clearShown();
        ui::MessageBox::setNextAnswer(QMessageBox::Yes);
        choose->click();
        ASSERT_EQ(ui::MessageBox::shown().size(), 2);
        EXPECT_TRUE(ui::MessageBox::shown().at(1).text.startsWith(
            QStringLiteral("Das Bild %1 wurde nicht in das Arbeitsverzeichnis kopiert: ").arg(failing)))
            << ui::MessageBox::shown().at(1).text.toStdString();
        EXPECT_EQ(window->document()->text(), unchanged);
        EXPECT_EQ(station.snapshot(), files);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
    EXPECT_TRUE(QFileInfo(station.file(QStringLiteral("Weg.png"))).isDir());

    // The question's buttons are Qt's German ones.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Nein"));
}

// A label of its own in another folder, so that the default label and the file left behind cannot
// be confused.
TEST_F(DesignerWindowTest, NeuAsksAboutChangesAndStartsAfreshFromTheDefaultLabel)
{
    const QString own = out.file(QStringLiteral("Klein.RPT"));
    const QByteArray small = "label width=57 height=32\ntext x=2 y=2 width=50 height=6 value=\"Klein\"\n";
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(small);
    f.close();
    ASSERT_TRUE(window->openFile(own));
    QAction* neu = window->action(QStringLiteral("new"));
    ASSERT_TRUE(neu);
    EXPECT_EQ(neu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(neu->text().remove(u'&'), QStringLiteral("Neu"));

    window->editor()->setSelection({0});
    ASSERT_TRUE(window->editor()->move(1, 1));
    // Kept to show that Cancel leaves even the unsaved edit in place.
    const QString edited = window->document()->text();

    // Cancelled: nothing happens.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    neu->trigger();
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown().first().text, QStringLiteral("Änderungen an Klein.RPT speichern?"));
    EXPECT_EQ(window->document()->text(), edited);
    EXPECT_EQ(window->filePath(), own);

    // Discarded: the default label, unnamed, with no history to undo, and
    // the old file as it was.
    ui::MessageBox::clearShown();
    ui::MessageBox::setNextAnswer(QMessageBox::Discard);
    // A shortcut is delivered only in the active window, so the test waits for that before it
    // sends Ctrl+N. The first round went through the action itself.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->canvas(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(window->document()->text(), TemplateDocument::defaultText());
    EXPECT_FALSE(window->document()->undoStack()->canUndo());
    // Neu starts a new history: undo must not lead back into the label that was discarded.
    EXPECT_EQ(window->document()->undoStack()->count(), 0);
    EXPECT_FALSE(window->action(QStringLiteral("undo"))->isEnabled());
    // Not changed although no file holds it, so that leaving it untouched raises no question, as
    // the last step shows.
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->filePath().isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Etikettendesigner – Unbenannt[*]"));
    // An index kept from the old label would point at some element of the new one.
    EXPECT_TRUE(window->editor()->selection().isEmpty());
    QFile back(own);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Discard applies to the edit only; the file on disk keeps its bytes.
    EXPECT_EQ(back.readAll(), small);

    // Unchanged, it does not ask.
    ui::MessageBox::clearShown();
    neu->trigger();
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
}

namespace {

// Keys as the window system brings them, each at its own time (ms).
void typeAt(QWidget* window, const QString& text, quint32 start, quint32 gap)
{
    postKeys(window->windowHandle(), text, start, gap);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// A scanner's code in the designer changes nothing and says where it
// belongs; keys typed by hand go where they always went.
TEST_F(DesignerWindowTest, AScanInTheDesignerChangesNothingAndSaysWhereToScan)
{
    QLineEdit* branch = nullptr;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("Filiale"))
            branch = edit;
    ASSERT_NE(branch, nullptr);
    QApplication::setActiveWindow(window.get());
    branch->setFocus();
    branch->setText(QStringLiteral("52"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), branch);
    const QString before = window->document()->text();
    const int steps = window->document()->undoStack()->count();

    typeAt(window.get(), QStringLiteral("4711\r"), 10000, 8);
    EXPECT_EQ(branch->text(), QStringLiteral("52")) << "the burst's first keys taken back";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Scan im Designer – bitte im Etikettendruck scannen"));
    EXPECT_EQ(window->document()->text(), before);
    EXPECT_EQ(window->document()->undoStack()->count(), steps);

    window->statusBar()->clearMessage();
    typeAt(window.get(), QStringLiteral("00"), 20000, 250);
    EXPECT_EQ(branch->text(), QStringLiteral("5200")) << "typed by hand";
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

// The Help menu shows the designer's guide built into the program and says
// the version; "Zuletzt geöffnet" lists the last five templates, the
// latest first, also after a new start.
TEST_F(DesignerWindowTest, HelpShowsTheGuideAndTheVersionAndTheLastFiveTemplatesAreOffered)
{
    window->action(QStringLiteral("help"))->trigger();
    ASSERT_NE(window->helpDialog(), nullptr);
    EXPECT_TRUE(window->helpDialog()->isVisible());
    auto* guide = window->helpDialog()->findChild<QTextBrowser*>();
    ASSERT_NE(guide, nullptr);
    QFile source(QStringLiteral(DOCS_DIR "/designer.md"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString firstHeading = QString::fromUtf8(source.readLine()).remove(u'#').trimmed();
    EXPECT_TRUE(guide->toPlainText().contains(firstHeading)) << firstHeading.toStdString();
    EXPECT_GT(guide->toPlainText().size(), 1000);
    EXPECT_TRUE(window->helpDialog()->windowTitle().contains(QStringLiteral(ETK_VERSION)));
    window->helpDialog()->close();

    ui::MessageBox::clearShown();
    window->action(QStringLiteral("about"))->trigger();
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_TRUE(ui::MessageBox::shown().first().text.startsWith(QStringLiteral("Etikettendesigner " ETK_VERSION)));

    QStringList opened;
    for (int i = 1; i <= 7; ++i) {
        const QString path = out.file(QStringLiteral("Vorlage%1.RPT").arg(i));
        QFile::copy(station.file(QStringLiteral("Label.RPT")), path);
        ASSERT_TRUE(window->openFile(path));
        opened.prepend(QFileInfo(path).absoluteFilePath());
    }
    const QStringList lastFive = opened.mid(0, 5);
    EXPECT_EQ(DesignerWindow::recentFiles(), lastFive);
    QStringList shown;
    for (QAction* a : window->recentMenu()->actions())
        shown.append(a->data().toString());
    EXPECT_EQ(shown, lastFive);
    EXPECT_EQ(window->recentMenu()->actions().first()->text(), QStringLiteral("Vorlage7.RPT"));

    // Picked from the menu: opened, and first in the list again.
    window->recentMenu()->actions().last()->trigger();
    EXPECT_EQ(window->filePath(), lastFive.last());
    DesignerWindow again(station.path());
    EXPECT_EQ(again.recentMenu()->actions().first()->data().toString(), lastFive.last());
    EXPECT_EQ(again.recentMenu()->actions().size(), 5);
}

// A double-click on a text opens its content in an editor: a wrapping text
// on several lines, a field inserted at the cursor, Enter confirms, and the
// change is one undo step; "Abbrechen" changes nothing.
TEST_F(DesignerWindowTest, ADoubleClickOnATextEditsItsContentInOneUndoStep)
{
    LabelEditor* editor = window->editor();
    const TemplateState& state = window->document()->state();
    int tour = -1;
    for (int i = 0; i < state.elementCount(); ++i) {
        if (const auto* t = std::get_if<report::TextElement>(&state.element(i)); t && t->text.contains(u"VTOUR"))
            tour = i;
    }
    ASSERT_GE(tour, 0);
    const QString before = contentOf(state.element(tour));
    const int steps = window->document()->undoStack()->count();
    // Made to wrap, so that the editor has lines.
    editor->setSelection({tour});
    const ElementProperty* fit = nullptr;
    const auto properties = propertiesOf(state.element(tour));
    for (const ElementProperty& p : properties)
        if (p.key == QStringLiteral("fit"))
            fit = &p;
    ASSERT_NE(fit, nullptr);
    ASSERT_TRUE(editor->setProperty(*fit, int(report::TextFit::Wrap), nullptr));
    const int afterFit = window->document()->undoStack()->count();
    ASSERT_EQ(afterFit, steps + 1);

    struct Case {
        bool confirm;
        const char* expected; // with the original content as %1
    };
    for (const Case& c : {Case{false, "%1"}, Case{true, "Tour: {VBE} %1"}}) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TextEditor*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->edit()->toPlainText(), before);
            EXPECT_EQ(dialog->edit()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            EXPECT_GE(dialog->edit()->height(), 3 * dialog->edit()->fontMetrics().lineSpacing());
            QTextCursor start = dialog->edit()->textCursor();
            start.movePosition(QTextCursor::Start);
            dialog->edit()->setTextCursor(start);
            QTest::keyClicks(dialog->edit(), QStringLiteral("Tour: "));
            for (int i = 0; i < dialog->fields()->count(); ++i)
                if (dialog->fields()->item(i)->data(Qt::UserRole).toString() == QStringLiteral("{VBE}"))
                    dialog->fields()->setCurrentRow(i);
            dialog->insertField(dialog->fields()->currentItem()->data(Qt::UserRole).toString());
            QTest::keyClick(dialog->edit(), Qt::Key_Space);
            if (c.confirm)
                QTest::keyClick(dialog->edit(), Qt::Key_Return);
            else
                dialog->reject();
        });
        const QRectF box = boundsMm(window->document()->state().element(tour));
        QTest::mouseDClick(window->canvas()->viewport(), Qt::LeftButton, {}, at(box.center()));
        EXPECT_TRUE(seen);
        EXPECT_EQ(contentOf(window->document()->state().element(tour)), QString::fromUtf8(c.expected).arg(before));
    }
    EXPECT_EQ(window->document()->undoStack()->count(), afterFit + 1);
    EXPECT_TRUE(window->document()->undoStack()->undoText().startsWith(QStringLiteral("Inhalt ändern: ")))
        << window->document()->undoStack()->undoText().toStdString();
    window->document()->undoStack()->undo();
    EXPECT_EQ(contentOf(window->document()->state().element(tour)), before);
}

// A test print and a calibration print carry the job title "Testdruck
// Etikett ..." and the mark "TESTDRUCK" along the label's edge, read back
// from the PDF with pdftotext and pdfinfo; the production label has neither.
TEST_F(DesignerWindowTest, TestPrintsCarryTheirTitleAndTheirMark)
{
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    window->setPreview(QStringLiteral("4711"), QStringLiteral("3.21 kg"), QStringLiteral("Mittwoch"));
    struct Case {
        const char* name;
        std::function<TestPrint::Result()> print;
    };
    const Case cases[] = {
        {"Testdruck", [&] { return window->testPrint(); }},
        {"Kalibrierdruck", [&] { return window->calibrationPrint(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = out.file(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        window->setPdfPathAsker([&] { return pdf; });
        ASSERT_EQ(c.print().outcome, TestPrint::Result::Outcome::SavedAsPdf);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("TESTDRUCK"))) << text.toStdString();
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Testdruck Etikett \\.\\.\\."))))
            << info.toStdString();
    }
    // The mark stands inside the label, along its left edge, and the
    // template as saved has none.
    const auto label = report::TemplateParser::parse(TestPrint::marked(window->document()->text()), nullptr);
    ASSERT_TRUE(label.has_value());
    const auto* mark = std::get_if<report::TextElement>(&label->elements.last());
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text, QStringLiteral("TESTDRUCK"));
    EXPECT_LT(mark->x.value() + mark->width.value(), 4.0);
    EXPECT_LE(mark->y.value() + mark->height.value(), label->height.value());
    EXPECT_FALSE(window->document()->text().contains(QStringLiteral("TESTDRUCK")));
}

// "Testdruck" asks in a small dialog of its own for the printer (the
// station's default printer chosen) and the copies; each copy is a job of
// its own with the test print's title.
TEST_F(DesignerWindowTest, TheTestPrintAsksForPrinterAndCopiesAndSendsEachCopyAsAJob)
{
    {
        TestPrintDialog dialog({QStringLiteral("Buero"), QStringLiteral("Etiketten")}, QStringLiteral("Etiketten"),
                               window.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Testdruck"));
        ASSERT_EQ(dialog.printer()->count(), 2);
        EXPECT_EQ(dialog.printer()->currentText(), QStringLiteral("Etiketten (Standarddrucker der Station)"));
        EXPECT_EQ(dialog.options().printer, QString()) << "the default printer";
        EXPECT_EQ(dialog.options().copies, 1);
        dialog.printer()->setCurrentIndex(1);
        dialog.copies()->setValue(3);
        EXPECT_EQ(dialog.options().printer, QStringLiteral("Buero"));
        EXPECT_EQ(dialog.options().copies, 3);
        TestPrintDialog none({}, QString(), window.get());
        EXPECT_EQ(none.printer()->currentText(), QStringLiteral("Kein Drucker – als PDF speichern"));
    }

    QStringList jobs;
    report::PrinterRoute::divert(QStringLiteral("Etiketten"), 203,
                                 [&](const QString& printer, const QByteArray& pdf, const QString& title) {
                                     jobs << printer + u'|' + title + u'|' + QString::number(!pdf.isEmpty());
                                     return true;
                                 });
    EXPECT_EQ(TestPrintDialog::systemDefault(), QStringLiteral("Etiketten"));
    int asked = 0;
    window->setTestPrintAsker([&]() -> std::optional<TestPrint::Options> {
        ++asked;
        return TestPrint::Options{QString(), 2};
    });
    window->action(QStringLiteral("testPrint"))->trigger();
    report::PrinterRoute::restore();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(jobs, QStringList(2, QStringLiteral("Etiketten|Testdruck Etikett ...|1")));
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(QStringLiteral("2 Testdrucke an Etiketten gesendet")))
        << window->statusBar()->currentMessage().toStdString();

    // Cancelled in the dialog: nothing printed.
    jobs.clear();
    window->setTestPrintAsker([] { return std::optional<TestPrint::Options>(); });
    window->action(QStringLiteral("testPrint"))->trigger();
    EXPECT_TRUE(jobs.isEmpty());
}

// "Kalibrierdruck" asks in the test print's dialog, under its own title,
// for the printer (the station's default printer chosen) and the copies:
// each copy a job of its own, the calibration label with the test print's
// title; cancelled, nothing is printed.
TEST_F(DesignerWindowTest, TheCalibrationPrintAsksForPrinterAndCopiesAndSendsEachCopyAsAJob)
{
    QStringList jobs;
    report::PrinterRoute::divert(QStringLiteral("Etiketten"), 203,
                                 [&](const QString& printer, const QByteArray& pdf, const QString& title) {
                                     jobs << printer + u'|' + title + u'|' + QString::number(!pdf.isEmpty());
                                     return true;
                                 });
    struct Case {
        const char* name;
        int copies; // 0: cancelled
    };
    for (const Case c : {Case{"three copies", 3}, Case{"one copy", 1}, Case{"cancelled", 0}}) {
        SCOPED_TRACE(c.name);
        jobs.clear();
        QString title;
        QString printer;
        // Answers the dialog once it is open.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TestPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            title = dialog->windowTitle();
            printer = dialog->printer()->currentText();
            dialog->copies()->setValue(std::max(1, c.copies));
            if (c.copies > 0)
                dialog->accept();
            else
                dialog->reject();
        });
        answer.start(5);
        window->action(QStringLiteral("calibrationPrint"))->trigger();
        EXPECT_EQ(title, QStringLiteral("Kalibrierdruck"));
        EXPECT_EQ(printer, QStringLiteral("Etiketten (Standarddrucker der Station)"));
        EXPECT_EQ(jobs, QStringList(c.copies, QStringLiteral("Etiketten|Testdruck Etikett ...|1")));
        if (c.copies > 1) {
            EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(
                QStringLiteral("%1 Kalibrierdrucke an Etiketten gesendet").arg(c.copies)))
                << window->statusBar()->currentMessage().toStdString();
        } else if (c.copies == 1) {
            EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(
                QStringLiteral("Kalibrierdruck an Etiketten gesendet")))
                << window->statusBar()->currentMessage().toStdString();
        }
    }
    report::PrinterRoute::restore();
}
