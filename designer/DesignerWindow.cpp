/*
 * Runs the label designer's main window around a single document. Menus, toolbars, canvas and
 * panels change that document, largely through the shared editor, and its change signal then
 * refreshes the size and printer fields and the warning about elements past the edge. Branch,
 * weight and weekday take a second path: one lookup fills the preview data, which the canvas draws
 * and the test print uses. Construction has a fixed order: actions before the menus that look them
 * up by name, docks before the first refresh of their fields. Closing, opening or starting anew
 * first asks about unsaved changes.
 */
#include "designer/DesignerWindow.h"

#include "designer/LabelCanvas.h"
#include "designer/LabelImage.h"
#include "designer/PropertyPanel.h"
#include "designer/ScanGuard.h"
#include "designer/TestPrintDialog.h"
#include "designer/TextEditor.h"
#include "files/Replace.h"
#include "files/SystemError.h"
#include "packaging/BuildInfo.h"
#include "report/LabelFormat.h"
#include "report/TemplateParser.h"
#include "station/TestBranch.h"
#include "ui/MessageBox.h"
#include "workstation/TagOpen.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

// The guide built into the program (outside any namespace, as Qt asks).
static void initDesignerResources() { Q_INIT_RESOURCE(designer); }

namespace designer {

namespace {

const QString kProgram = QStringLiteral("Etikettendesigner");
// Keys in designerSettings(): the branch number last typed into the preview, and the absolute
// paths of the recent templates, latest first.
const QString kPreviewBranchKey = QStringLiteral("Vorschau/Filiale");
const QString kRecentKey = QStringLiteral("Zuletzt");
constexpr int kRecentCount = 5;

// Each name serves as both the shown text and the item data of the weekday box, so a day handed in
// from elsewhere is found by its exact spelling and by nothing else.
const char* const kWeekdays[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};

// The list "Felder": its entries drag out as their placeholder text.
class FieldList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Plain text makes the drag acceptable to whatever takes dropped text, not just the label
    // canvas.
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        // Ownership of the new object passes to the caller, the view's drag code.
        auto* data = new QMimeData;
        // The data under UserRole is the bare placeholder; the shown text may carry a description
        // behind it, which must not land on the label. Of several items the first is taken.
        if (!items.isEmpty())
            data->setText(items.first()->data(Qt::UserRole).toString());
        return data;
    }
};

// A spin box for millimetres. It has no parent here; the form it is added to takes it over.
QDoubleSpinBox* lengthBox(double min, double max)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(min, max);
    spin->setDecimals(2);
    spin->setSingleStep(0.5);
    // Without this, valueChanged would come while a number is still being typed: entering 100 as
    // the width would pass through 10, resize the label to 10 mm and perhaps ask about elements
    // cut off. Now a typed value counts on Enter or when the focus leaves; the arrows still act at
    // once.
    spin->setKeyboardTracking(false);
    return spin;
}

// A row of a form whose control is named after its label.
void addRow(QFormLayout* form, const QString& text, QWidget* control)
{
    auto* label = new QLabel(text);
    label->setBuddy(control);
    nameAfterLabel(control, text);
    form->addRow(label, control);
}

} // namespace

// One settings object for the whole program, made at the first call. Callers share it by
// reference, so what one writes the next one reads without waiting for the disk.
QSettings& designerSettings()
{
    static QSettings settings(QStringLiteral("Etikettendruck"), QStringLiteral("Etikettendesigner"));
    return settings;
}

// The initialisers use one another: the canvas and the property panel take m_editor, the editor
// takes the address of m_document, and the panel and the preview take m_station. Members are
// initialised in the order the class declares them, so a change of that order can hand on
// something not yet built. After the move the parameter is empty, hence m_station in the later
// ones.
DesignerWindow::DesignerWindow(QString stationDirectory, QWidget* parent)
    : QMainWindow(parent), m_station(std::move(stationDirectory)), m_editor(new LabelEditor(&m_document, this)),
      m_canvas(new LabelCanvas(m_editor, this)), m_properties(new PropertyPanel(m_editor, m_station, this)),
      m_preview(m_station)
{
    setCentralWidget(m_canvas);
    // Set before buildDocks, which fills the resolution box from the canvas and selects the value
    // found there.
    m_canvas->setResolution(defaultPrinterResolution());
    // The menus look up actions by name, so the actions come first. The docks must stand before
    // updateLabelPanel and updatePreview at the end, which write into their controls.
    buildActions();
    buildMenus();
    buildDocks();

    m_position = new QLabel;
    m_position->setAccessibleName(QStringLiteral("Zeigerposition"));
    m_zoomLabel = new QLabel;
    m_zoomLabel->setAccessibleName(QStringLiteral("Zoom"));
    m_problemLabel = new QLabel;
    m_problemLabel->setAccessibleName(QStringLiteral("Druckhinweise"));
    m_problemLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    m_outsideLabel = new QLabel;
    m_outsideLabel->setAccessibleName(QStringLiteral("Über den Etikettenrand"));
    m_outsideLabel->setStyleSheet(QStringLiteral("color: #d00000"));
    // Permanent widgets keep their place at the right while showMessage puts passing text at the
    // left, so the warnings are not covered by a message.
    statusBar()->addPermanentWidget(m_outsideLabel);
    statusBar()->addPermanentWidget(m_problemLabel);
    statusBar()->addPermanentWidget(m_position);
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->setAccessibleName(QStringLiteral("Statuszeile"));

    connect(m_canvas, &LabelCanvas::pointerAt, this, [this](QPointF mm, bool onLabel) {
        m_position->setText(onLabel ? QStringLiteral("x %1 mm, y %2 mm")
                                          .arg(QString::number(mm.x(), 'f', 1), QString::number(mm.y(), 'f', 1))
                                    : QString());
    });
    // Gives for instance "67 %, 203 dpi" for a zoom of 0.666 at 203 dpi. It is called once by hand
    // below, as the signal reports changes and not the zoom the canvas starts with.
    auto showZoom = [this](double zoom) {
        m_zoomLabel->setText(QStringLiteral("%1 %, %2 dpi").arg(qRound(zoom * 100)).arg(m_canvas->resolution()));
    };
    connect(m_canvas, &LabelCanvas::zoomChanged, this, showZoom);
    showZoom(m_canvas->zoom());
    // The bar has room for one line, so it shows the first problem; the tool tip lists them all,
    // one to a line. An empty list clears both.
    connect(m_canvas, &LabelCanvas::problemsChanged, this, [this](const QStringList& problems) {
        m_problemLabel->setText(problems.isEmpty() ? QString() : problems.first());
        m_problemLabel->setToolTip(problems.join(u'\n'));
    });
    connect(m_properties, &PropertyPanel::message, this,
            [this](const QString& text) { statusBar()->showMessage(text, 8000); });
    // The title follows the modified flag through this signal. A new path need not change that
    // flag, so the methods that set m_path call updateTitle themselves.
    connect(&m_document, &TemplateDocument::modifiedChanged, this, &DesignerWindow::updateTitle);
    connect(&m_document, &TemplateDocument::changed, this, &DesignerWindow::updateLabelPanel);
    connect(&m_document, &TemplateDocument::changed, this, &DesignerWindow::showOutside);

    connect(m_canvas, &LabelCanvas::contentEditRequested, this, &DesignerWindow::editContent);
    // A scanner's code that lands here is dropped and said.
    connect(new ScanGuard(this), &ScanGuard::scanDropped, this,
            [this] { statusBar()->showMessage(ScanGuard::message(), 10000); });

    // The print actions built above call these three members when they are triggered, not when
    // they are made, so it is early enough to set them here.
    m_askPdfPath = [this] { return askPdfPath(); };
    // Makes a question for one title. The returned function holds its own copy of the title, as
    // the parameter is gone by the time it runs. An empty optional means the dialog was cancelled,
    // and the print actions then do nothing.
    const auto asker = [this](const QString& title) {
        return [this, title]() -> std::optional<TestPrint::Options> {
            TestPrintDialog dialog(TestPrintDialog::systemPrinters(), TestPrintDialog::systemDefault(), this, title);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            // Read while the dialog still exists: it is a local object and goes with the return.
            return dialog.options();
        };
    };
    m_askTestPrint = asker(QStringLiteral("Testdruck"));
    m_askCalibrationPrint = asker(QStringLiteral("Kalibrierdruck"));
    // Within the screen, with room for the window manager's frame.
    QSize size(1280, 860);
    // The smaller of wish and screen in each direction: with 1366 x 728 pixels available the limit
    // is 1350 x 680 and the window gets 1280 x 680. showEvent corrects this once more with the
    // true frame.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    // The property panel is never narrower than its content.
    connect(m_editor, &LabelEditor::selectionChanged, this, &DesignerWindow::fitPropertyDock, Qt::QueuedConnection);
    // Queued, as is the connection before it, so the width is measured from the event loop, after
    // the direct receivers of the same signal have run and the panel can have its new content.
    connect(&m_document, &TemplateDocument::changed, this, &DesignerWindow::fitPropertyDock, Qt::QueuedConnection);
    // The first filling by hand: the signals connected above report later changes, not the state
    // the document already has.
    updateLabelPanel();
    showOutside();
    updatePreview();
    updateTitle();
}

// The name becomes the object name, by which action() finds the command for menus, toolbars and
// enabling. The action belongs to the window, so findChild reaches it, and it is added to the
// window as well, so its shortcut works without a menu or toolbar that holds it.
QAction* DesignerWindow::makeAction(const QString& name, const QString& text, const QKeySequence& keys,
                                    std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    addAction(action);
    return action;
}

// Null for a name that makeAction was never given. The callers in this class use the result
// unchecked, so a renamed action must be renamed in the menu, toolbar and selection lists too.
QAction* DesignerWindow::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void DesignerWindow::buildActions()
{
    makeAction(QStringLiteral("new"), QStringLiteral("&Neu"), QKeySequence::New, [this] { newFile(); });
    makeAction(QStringLiteral("open"), QStringLiteral("Ö&ffnen …"), QKeySequence::Open, [this] { openDialog(); });
    makeAction(QStringLiteral("save"), QStringLiteral("&Speichern"), QKeySequence::Save, [this] { save(); });
    makeAction(QStringLiteral("help"), QStringLiteral("&Anleitung"), QKeySequence::HelpContents,
               [this] { showHelp(); });
    makeAction(QStringLiteral("about"), QStringLiteral("Ü&ber den Etikettendesigner"), {},
               [this] { ui::MessageBox::information(this, kProgram, aboutText()); });
    makeAction(QStringLiteral("saveAs"), QStringLiteral("Speichern &unter …"), QKeySequence::SaveAs,
               [this] { saveAsDialog(); });
    // Replaces the state within the open document and leaves m_path alone, so the next save writes
    // the default label to the same file. newFile differs: it clears the path.
    makeAction(QStringLiteral("defaultLabel"), QStringLiteral("Standardetikett laden"), {}, [this] {
        const auto initial = TemplateDocument::parse(TemplateDocument::defaultText(), nullptr);
        if (initial)
            m_document.apply(QStringLiteral("Standardetikett laden"), [&](TemplateState& s) { s = *initial; });
    });
    makeAction(QStringLiteral("testPrint"), QStringLiteral("&Testdruck"), QKeySequence::Print, [this] {
        // Printer and copies in a small dialog of the designer's own.
        if (const auto options = m_askTestPrint())
            showPrintResult(testPrint(*options));
    });
    makeAction(QStringLiteral("calibrationPrint"), QStringLiteral("&Kalibrierdruck"), {}, [this] {
        if (const auto options = m_askCalibrationPrint())
            showPrintResult(calibrationPrint(*options));
    });
    // Goes through close() and so through closeEvent, where the question about unsaved changes can
    // still stop it.
    makeAction(QStringLiteral("quit"), QStringLiteral("&Beenden"), QKeySequence::Quit, [this] { close(); });

    m_undo = makeAction(QStringLiteral("undo"), QStringLiteral("&Rückgängig"), QKeySequence::Undo,
                        [this] { m_document.undoStack()->undo(); });
    m_redo = makeAction(QStringLiteral("redo"), QStringLiteral("&Wiederholen"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                        [this] { m_document.undoStack()->redo(); });
    // This replaces the single key given above. The first of the list is the one the menu shows;
    // the platform's own redo key works beside it.
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    QUndoStack* stack = m_document.undoStack();
    // Text and enabled state come from the stack alone, so they are right after a push, an undo, a
    // redo or a new document, provided the stack signals it. The menu and the toolbar show the
    // same two action objects and need no update of their own.
    auto undoText = [this, stack] {
        m_undo->setText(stack->canUndo() ? QStringLiteral("&Rückgängig: %1").arg(stack->undoText())
                                         : QStringLiteral("&Rückgängig"));
        m_redo->setText(stack->canRedo() ? QStringLiteral("&Wiederholen: %1").arg(stack->redoText())
                                         : QStringLiteral("&Wiederholen"));
        m_undo->setEnabled(stack->canUndo());
        m_redo->setEnabled(stack->canRedo());
    };
    connect(stack, &QUndoStack::indexChanged, this, undoText);
    connect(stack, &QUndoStack::cleanChanged, this, undoText);
    // Without this first call both commands would look usable until the stack first reports a
    // change.
    undoText();

    makeAction(QStringLiteral("cut"), QStringLiteral("&Ausschneiden"), QKeySequence::Cut, [this] { m_editor->cut(); });
    makeAction(QStringLiteral("copy"), QStringLiteral("&Kopieren"), QKeySequence::Copy, [this] { m_editor->copy(); });
    makeAction(QStringLiteral("paste"), QStringLiteral("&Einfügen"), QKeySequence::Paste,
               [this] { m_editor->paste(); });
    makeAction(QStringLiteral("delete"), QStringLiteral("&Löschen"), QKeySequence::Delete,
               [this] { m_editor->remove(); });
    makeAction(QStringLiteral("selectAll"), QStringLiteral("Alles &auswählen"), QKeySequence::SelectAll,
               [this] { m_editor->selectAll(); });
    const struct {
        const char* name;
        LabelEditor::Align how;
    } aligns[] = {
        {"alignLeft", LabelEditor::Align::Left},     {"alignCentre", LabelEditor::Align::Centre},
        {"alignRight", LabelEditor::Align::Right},   {"alignTop", LabelEditor::Align::Top},
        {"alignMiddle", LabelEditor::Align::Middle}, {"alignBottom", LabelEditor::Align::Bottom},
    };
    for (const auto& a : aligns) {
        // A copy for the handler to keep: the table is local to this function and gone when the
        // action is triggered. The element kinds below are copied for the same reason.
        const LabelEditor::Align how = a.how;
        makeAction(QString::fromLatin1(a.name), LabelEditor::alignName(how), {}, [this, how] { m_editor->align(how); });
    }
    makeAction(QStringLiteral("raise"), QStringLiteral("Nach &vorne"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
               [this] { m_editor->raise(); });
    makeAction(QStringLiteral("lower"), QStringLiteral("Nach &hinten"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
               [this] { m_editor->lower(); });

    const struct {
        const char* name;
        ElementKind kind;
    } kinds[] = {
        {"addText", ElementKind::Text}, {"addBarcode", ElementKind::Barcode}, {"addLine", ElementKind::Line},
        {"addBox", ElementKind::Box},   {"addImage", ElementKind::Image},
    };
    for (const auto& k : kinds) {
        const ElementKind kind = k.kind;
        QAction* add = makeAction(QString::fromLatin1(k.name), kindName(kind), {}, [this, kind] {
            // New elements appear near the top left of what is in view.
            const QPointF at = m_canvas->toMm(QPointF(40, 40));
            const TemplateState& s = m_document.state();
            // Whole millimetres, kept on the label and at least 10 mm from its right edge. On a
            // label 100 mm wide, 37.4 becomes 37 and 95 becomes 90. On one 8 mm wide the limit
            // would be -2, so the inner qMax raises it to 0, as qBound needs a maximum not below
            // its minimum. The height is treated alike.
            const double x = qBound(0.0, std::round(at.x()), qMax(0.0, s.page.width.value() - 10));
            const double y = qBound(0.0, std::round(at.y()), qMax(0.0, s.page.height.value() - 10));
            m_editor->add(kind, QPointF(x, y));
        });
        add->setToolTip(QStringLiteral("%1 hinzufügen").arg(kindName(kind)));
    }

    makeAction(QStringLiteral("zoomIn"), QStringLiteral("Ver&größern"), QKeySequence::ZoomIn,
               [this] { m_canvas->zoomIn(); });
    makeAction(QStringLiteral("zoomOut"), QStringLiteral("Ver&kleinern"), QKeySequence::ZoomOut,
               [this] { m_canvas->zoomOut(); });
    makeAction(QStringLiteral("zoom100"), QStringLiteral("&100 % (ein Druckerpunkt je Bildpunkt)"),
               QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_canvas->setZoom(1.0); });
    makeAction(QStringLiteral("zoomFit"), QStringLiteral("&Ganzes Etikett"), QKeySequence(Qt::CTRL | Qt::Key_9),
               [this] { m_canvas->zoomToFit(); });
    QAction* grid = makeAction(QStringLiteral("grid"), QStringLiteral("&Raster anzeigen"), {}, {});
    grid->setCheckable(true);
    grid->setChecked(m_canvas->gridVisible());
    connect(grid, &QAction::toggled, m_canvas, &LabelCanvas::setGridVisible);
    QAction* snap = makeAction(QStringLiteral("snap"), QStringLiteral("Am Raster &einrasten (0,5 mm)"), {}, {});
    snap->setCheckable(true);
    snap->setChecked(m_canvas->snap());
    connect(snap, &QAction::toggled, m_canvas, &LabelCanvas::setSnap);

    // What needs a selection is enabled with one.
    auto selectionActions = [this] {
        // Paste and select all are not in the list, as they need no selection. Each name must be
        // one made above, since the result of action() is used at once.
        const bool any = !m_editor->selection().isEmpty();
        for (const char* name : {"cut", "copy", "delete", "alignLeft", "alignCentre", "alignRight", "alignTop",
                                 "alignMiddle", "alignBottom", "raise", "lower"})
            action(QString::fromLatin1(name))->setEnabled(any);
    };
    connect(m_editor, &LabelEditor::selectionChanged, this, selectionActions);
    // Nothing is selected yet and no signal has come, so the first state is set by hand.
    selectionActions();
}

namespace {

// Actions by name into a menu or tool bar; "" is a separator.
template <typename Bar>
void fillWith(Bar* bar, const DesignerWindow* window, std::initializer_list<const char*> names)
{
    // Bar may be whatever has addAction and addSeparator, here QMenu and QToolBar. The same action
    // object goes into each, so text, shortcut and enabled state stay alike in all places.
    for (const char* name : names) {
        if (*name)
            bar->addAction(window->action(QString::fromLatin1(name)));
        else
            bar->addSeparator();
    }
}

} // namespace

void DesignerWindow::buildMenus()
{
    auto fill = [this](auto* bar, std::initializer_list<const char*> names) { fillWith(bar, this, names); };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    fill(file, {"new", "open", "save", "saveAs", "", "defaultLabel", "", "testPrint", "calibrationPrint", "", "quit"});
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    fill(edit, {"undo", "redo", "", "cut", "copy", "paste", "delete", "", "selectAll"});
    edit->addSeparator();
    QMenu* align = edit->addMenu(QStringLiteral("A&usrichten"));
    fill(align, {"alignLeft", "alignCentre", "alignRight", "", "alignTop", "alignMiddle", "alignBottom"});
    edit->addAction(action(QStringLiteral("raise")));
    edit->addAction(action(QStringLiteral("lower")));
    QMenu* element = menuBar()->addMenu(QStringLiteral("&Element"));
    for (const char* name : {"addText", "addBarcode", "addLine", "addBox", "addImage"})
        element->addAction(action(QString::fromLatin1(name)));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    fill(view, {"zoomIn", "zoomOut", "zoom100", "zoomFit", "", "grid", "snap"});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    fill(help, {"help", "about"});

    // The templates opened last, the latest first.
    m_recent = new QMenu(QStringLiteral("&Zuletzt geöffnet"), this);
    m_recent->setObjectName(QStringLiteral("recent"));
    // Inserted before "save", which puts it directly below "open".
    file->insertMenu(action(QStringLiteral("save")), m_recent);
    connect(m_recent, &QMenu::aboutToShow, this, &DesignerWindow::fillRecent);
    // Needed besides the refill on opening: fillRecent also disables the menu when the list is
    // empty, and a disabled menu cannot be opened to refill itself. remember() calls it for the
    // same reason, to enable the menu again.
    fillRecent();

    // The commands in three toolbars, which break into rows where the
    // screen is too narrow for them in one: no command is ever hidden.
    struct Bar {
        const char* name;
        const char* title;
        // An initializer_list does not own its names. They live as long as the array bars below,
        // so a Bar must not be kept beyond this function.
        std::initializer_list<const char*> actions;
    };
    const Bar bars[] = {
        {"tools", "Werkzeuge", {"new", "open", "save", "", "undo", "redo"}},
        {"elements",
         "Elemente",
         {"addText", "addBarcode", "addLine", "addBox", "addImage", "", "delete", "raise", "lower"}},
        {"print", "Ansicht und Druck", {"zoomIn", "zoomOut", "zoomFit", "", "testPrint", "calibrationPrint"}},
    };
    // The row as wide as the window opens (1280 pixels, or the screen where it is narrower).
    const int room = std::min(1280, screen() ? screen()->availableGeometry().width() - 16 : 1280) - 40;
    // The width already taken in the current row of toolbars.
    int row = 0;
    for (const Bar& b : bars) {
        auto* bar = new QToolBar(QString::fromUtf8(b.title), this);
        bar->setObjectName(QString::fromLatin1(b.name));
        bar->setAccessibleName(QString::fromUtf8(b.title));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        fill(bar, b.actions);
        // Asked for after the filling, because the width depends on the buttons in the bar.
        const int width = bar->sizeHint().width();
        // With room for 1240 pixels and bars of 500, 600 and 400, the first two share a row
        // (1100); the third would make 1500 and starts a new one, where counting begins again at
        // 0. The test for row > 0 keeps a bar that is too wide by itself from causing a break
        // before the very first.
        if (row > 0 && row + width > room) {
            addToolBarBreak();
            row = 0;
        }
        addToolBar(bar);
        row += width;
    }
}

// Builds the controls and connects them. Docks in the same area stack in the order of the dock()
// calls, so the right side reads preview, label, properties from top to bottom; the field list
// stands alone on the left.
void DesignerWindow::buildDocks()
{
    auto dock = [this](const QString& title, const QString& name, QWidget* content,
                       Qt::DockWidgetArea area = Qt::RightDockWidgetArea) {
        auto* d = new QDockWidget(title, this);
        // Not just a label: the sizes at the end of this function and fitPropertyDock find their
        // docks by this name.
        d->setObjectName(name);
        d->setAccessibleName(title);
        // Closable is left out, so a dock can be moved or floated but has no close button, and no
        // command is needed to bring it back.
        d->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        d->setWidget(content);
        addDockWidget(area, d);
        return d;
    };

    // Preview data.
    auto* preview = new QWidget;
    auto* previewForm = new QFormLayout(preview);
    m_branch = new QLineEdit;
    m_branch->setMaxLength(10);
    // The number from the last session. It is merely put in here; the constructor's updatePreview
    // looks it up once the weight and weekday boxes exist.
    m_branch->setText(designerSettings().value(kPreviewBranchKey).toString());
    // "‹" and "›" step through the station's branches in the order of FI5.
    auto* branchRow = new QWidget;
    auto* branchLayout = new QHBoxLayout(branchRow);
    branchLayout->setContentsMargins(0, 0, 0, 0);
    // The click handler takes its own copy of step, as the button outlives this call. The other
    // captures are used during the call and may be references.
    auto stepButton = [&](const QString& name, const QString& text, const QString& accessible, int step) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        connect(b, &QToolButton::clicked, this, [this, step] { stepBranch(step); });
        return b;
    };
    m_previousBranch =
        stepButton(QStringLiteral("previousBranch"), QStringLiteral("‹"), QStringLiteral("Vorige Filiale"), -1);
    m_nextBranch = stepButton(QStringLiteral("nextBranch"), QStringLiteral("›"), QStringLiteral("Nächste Filiale"), 1);
    branchLayout->addWidget(m_previousBranch);
    branchLayout->addWidget(m_branch, 1);
    branchLayout->addWidget(m_nextBranch);
    m_weight = new QLineEdit(station::TestBranch::sampleWeight());
    m_weekday = new QComboBox;
    // Must stay the first entry: setPreview falls back to index 0 for a day it does not find. Its
    // data is an empty string, so the lookup gets no day.
    m_weekday->addItem(QStringLiteral("(keiner)"), QString());
    for (const char* day : kWeekdays)
        m_weekday->addItem(QString::fromUtf8(day), QString::fromUtf8(day));
    // The day the station's weekday dialog proposes today.
    m_weekday->setCurrentIndex(m_weekday->findData(workstation::TagOpen::proposal(QDate::currentDate())));
    {
        // Written out instead of using addRow, because the row holds the two step buttons as well,
        // while the label and its name belong to the line edit alone.
        auto* label = new QLabel(QStringLiteral("Filiale:"));
        label->setBuddy(m_branch);
        nameAfterLabel(m_branch, label->text());
        previewForm->addRow(label, branchRow);
    }
    addRow(previewForm, QStringLiteral("Gewicht:"), m_weight);
    addRow(previewForm, QStringLiteral("Liefertag:"), m_weekday);
    // editingFinished comes on Enter or when the focus leaves, so a number is looked up once and
    // not digit by digit. Setting the text from code does not raise it, which is why stepBranch
    // and setPreview call updatePreview themselves.
    connect(m_branch, &QLineEdit::editingFinished, this, &DesignerWindow::updatePreview);
    connect(m_weight, &QLineEdit::editingFinished, this, &DesignerWindow::updatePreview);
    connect(m_weekday, &QComboBox::activated, this, &DesignerWindow::updatePreview);
    dock(QStringLiteral("Vorschau"), QStringLiteral("previewDock"), preview);

    // Label stock, offset and resolution.
    auto* label = new QWidget;
    auto* labelForm = new QFormLayout(label);
    m_stock = new QComboBox;
    for (const LabelStock& s : commonLabelStock())
        m_stock->addItem(s.name, QSizeF(s.widthMm, s.heightMm));
    // Must stay the last entry and carry an invalid size: updateLabelPanel falls back to the last
    // index when no stock fits, and choosing this entry changes nothing, because its size of -1 x
    // -1 is not valid.
    m_stock->addItem(QStringLiteral("Eigene Größe"), QSizeF());
    m_width = lengthBox(5, 1000);
    m_height = lengthBox(5, 1000);
    m_offsetX = lengthBox(-50, 50);
    m_offsetY = lengthBox(-50, 50);
    m_resolution = new QComboBox;
    QList<int> dpis = {203, 300, 600};
    // Whatever resolution the canvas has, the list must contain it, or findData below would return
    // -1 and leave the box blank. A canvas at 406 dpi gives 406, 203, 300, 600; one at 300 leaves
    // the list as it is.
    if (!dpis.contains(m_canvas->resolution()))
        dpis.prepend(m_canvas->resolution());
    for (int dpi : dpis)
        m_resolution->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    m_resolution->setCurrentIndex(m_resolution->findData(m_canvas->resolution()));
    addRow(labelForm, QStringLiteral("Etikettenformat:"), m_stock);
    addRow(labelForm, QStringLiteral("Breite (mm):"), m_width);
    addRow(labelForm, QStringLiteral("Höhe (mm):"), m_height);
    addRow(labelForm, QStringLiteral("Versatz X (mm):"), m_offsetX);
    addRow(labelForm, QStringLiteral("Versatz Y (mm):"), m_offsetY);
    addRow(labelForm, QStringLiteral("Auflösung:"), m_resolution);
    // How the label goes to the printer, as the label line's table says.
    for (const auto& k : report::labelStatement().keywords) {
        // The two controls exist only if the statement's table has a keyword of that type, which
        // is why updateLabelPanel tests both pointers before use.
        if (k.type == report::ValueType::Resolution) {
            const report::NumberRange range = *report::numberRange(k.type);
            m_rawDpi = new QSpinBox;
            m_rawDpi->setObjectName(k.name);
            m_rawDpi->setKeyboardTracking(false);
            m_rawDpi->setRange(int(range.least), int(range.most));
            addRow(labelForm, k.label, m_rawDpi);
            // The keyword's name is copied into the handler and tells the editor which value to
            // set. valueChanged also comes when updateLabelPanel writes the box, so the flag must
            // be asked here.
            connect(m_rawDpi, &QSpinBox::valueChanged, this, [this, name = k.name](int dpi) {
                if (!m_updatingPanel)
                    m_editor->setLabelValue(name, dpi);
            });
        } else if (k.type == report::ValueType::Output) {
            m_output = new QComboBox;
            m_output->setObjectName(k.name);
            m_output->addItem(QStringLiteral("Automatisch (ZPL ohne Treiber)"), int(report::LabelOutputKind::Auto));
            m_output->addItem(QStringLiteral("PDF"), int(report::LabelOutputKind::Pdf));
            m_output->addItem(QStringLiteral("ZPL II"), int(report::LabelOutputKind::Zpl));
            addRow(labelForm, k.label, m_output);
            // activated comes from the user's choice and not from setCurrentIndex, so this handler
            // needs no m_updatingPanel test. The same holds for the stock and resolution boxes.
            connect(m_output, &QComboBox::activated, this,
                    [this, name = k.name](int index) { m_editor->setLabelValue(name, m_output->itemData(index)); });
        }
    }
    // A chosen stock takes the same way as a typed size, question about cut elements included. The
    // width and height boxes are not set here; they follow from the document's change.
    connect(m_stock, &QComboBox::activated, this, [this](int index) {
        const QSizeF size = m_stock->itemData(index).toSizeF();
        if (size.isValid())
            changeLabelSize(size.width(), size.height());
    });
    // Both values go together, whichever box was changed, as the document takes the size as a
    // pair. The flag keeps a refresh of the panel from being taken for an edit.
    auto sizeChanged = [this] {
        if (!m_updatingPanel)
            changeLabelSize(m_width->value(), m_height->value());
    };
    connect(m_width, &QDoubleSpinBox::valueChanged, this, sizeChanged);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, sizeChanged);
    auto offsetChanged = [this] {
        if (!m_updatingPanel)
            m_editor->setOffset(m_offsetX->value(), m_offsetY->value());
    };
    connect(m_offsetX, &QDoubleSpinBox::valueChanged, this, offsetChanged);
    connect(m_offsetY, &QDoubleSpinBox::valueChanged, this, offsetChanged);
    // The resolution belongs to the canvas and not to the template, so choosing one does not touch
    // the document. The status text is written here too, because it names the resolution and
    // zoomChanged speaks for the zoom alone.
    connect(m_resolution, &QComboBox::activated, this, [this](int index) {
        m_canvas->setResolution(m_resolution->itemData(index).toInt());
        m_zoomLabel->setText(
            QStringLiteral("%1 %, %2 dpi").arg(qRound(m_canvas->zoom() * 100)).arg(m_canvas->resolution()));
    });
    dock(QStringLiteral("Etikett und Drucker"), QStringLiteral("labelDock"), label);

    // Properties of the selected element.
    auto* scroll = new QScrollArea;
    // The panel fills the width of the scroll area instead of keeping its own size;
    // fitPropertyDock sees to it that this width is enough.
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_properties);
    scroll->setAccessibleName(QStringLiteral("Eigenschaften"));
    dock(QStringLiteral("Eigenschaften"), QStringLiteral("propertiesDock"), scroll);

    // Fields: the ten variables, the branch record's fields, and whatever
    // else the renderer knows ({Datum}, {Uhrzeit}).
    m_fields = new FieldList;
    m_fields->setAccessibleName(QStringLiteral("Felder"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    m_fields->setToolTip(QStringLiteral("Doppelklick: in den Inhalt des gewählten Elements einfügen; "
                                        "auf das Etikett ziehen: neuer Text"));
    // A placeholder the renderer's check refuses is silently left out, so the list offers nothing
    // that could not be printed. An empty description shows the placeholder alone.
    auto addField = [this](const QString& placeholder, const QString& description) {
        QString why;
        if (!report::LabelFields::check(placeholder, &why))
            return;
        auto* item = new QListWidgetItem(
            description.isEmpty() ? placeholder : QStringLiteral("%1  %2").arg(placeholder, description));
        // The bare placeholder, read by the drag, the double click and editContent. The last also
        // relies on the shown text beginning with it.
        item->setData(Qt::UserRole, placeholder);
        m_fields->addItem(item);
    };
    // Descriptions only: the loop below takes its names from the renderer. A variable missing here
    // still appears, without a description, since value() then returns an empty string.
    const QHash<QString, QString> described = {
        {QStringLiteral("VKUNR"), QStringLiteral("Kundennummer")},
        {QStringLiteral("VNAME"), QStringLiteral("Kunde: Name")},
        {QStringLiteral("VSTRASSE"), QStringLiteral("Kunde: Straße")},
        {QStringLiteral("VPLZ"), QStringLiteral("Kunde: PLZ")},
        {QStringLiteral("VORT"), QStringLiteral("Kunde: Ort")},
        {QStringLiteral("VLANGFINR"), QStringLiteral("Stellen der Filialnummer")},
        {QStringLiteral("VKURZ"), QStringLiteral("Kunde: Kurzname")},
        {QStringLiteral("VBE"), QStringLiteral("Liefertagstext")},
        {QStringLiteral("VTOUR"), QStringLiteral("Tour")},
        {QStringLiteral("Gewicht"), QStringLiteral("Gewicht")},
    };
    for (const QString& name : report::LabelFields::variableNames())
        addField(u'{' + name + u'}', described.value(name));
    // The fields come from the preview's branch data, so the list follows the table's structure
    // and not a fixed set of names.
    for (const QString& field : m_preview.branchFields())
        addField(QStringLiteral("{ARTP.%1}").arg(field), QStringLiteral("Filiale"));
    addField(QStringLiteral("{Datum}"), QStringLiteral("heutiges Datum"));
    addField(QStringLiteral("{Uhrzeit}"), QStringLiteral("Uhrzeit des Drucks"));
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!m_editor->insertPlaceholder(item->data(Qt::UserRole).toString()))
            statusBar()->showMessage(QStringLiteral("Erst einen Text oder Strichcode auswählen."), 5000);
    });
    auto* fieldBox = new QWidget;
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(4, 4, 4, 4);
    fieldLayout->addWidget(m_fields);
    dock(QStringLiteral("Felder"), QStringLiteral("fieldsDock"), fieldBox, Qt::LeftDockWidgetArea);
    // The properties get the room; preview and stock need a few lines.
    resizeDocks({findChild<QDockWidget*>(QStringLiteral("previewDock")),
                 findChild<QDockWidget*>(QStringLiteral("labelDock")),
                 findChild<QDockWidget*>(QStringLiteral("propertiesDock"))},
                {120, 200, 600}, Qt::Vertical);
}

void DesignerWindow::updateTitle()
{
    const QString name = m_path.isEmpty() ? QStringLiteral("Unbenannt") : QFileInfo(m_path).fileName();
    // Qt shows its modified mark in place of [*] when setWindowModified is true. Program and file
    // name go in with a single arg call, so a file name that itself contains %1 is not filled in
    // again.
    setWindowTitle(QStringLiteral("%1 – %2[*]").arg(kProgram, name));
    setWindowModified(m_document.isModified());
}

namespace {

// Ends the first sentence with a blank, so the caller's question follows directly. One element
// needs its own wording in German.
QString outsideCount(int count, const QString& question)
{
    return (count == 1 ? QStringLiteral("1 Element ragt über den Etikettenrand hinaus. ")
                       : QStringLiteral("%1 Elemente ragen über den Etikettenrand hinaus. ").arg(count)) +
           question;
}

} // namespace

// Resizes the label and offers to bring back the elements this very change pushed over the edge.
// When setLabelSize reports false, nothing is asked.
void DesignerWindow::changeLabelSize(double widthMm, double heightMm)
{
    // Taken before the resize, to tell old cases from new ones: with element 2 outside before and
    // 2 and 5 after, the question concerns 5 alone. Without it, each further resize would ask
    // again about elements the user has chosen to leave outside.
    const QList<int> before = m_editor->outsideLabel();
    if (!m_editor->setLabelSize(widthMm, heightMm))
        return;
    QList<int> cut;
    for (int i : m_editor->outsideLabel())
        if (!before.contains(i))
            cut.append(i);
    if (cut.isEmpty())
        return;
    const auto answer = ui::MessageBox::ask(
        this, kProgram, outsideCount(int(cut.size()), QStringLiteral("In das Etikett verschieben?")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        m_editor->moveInside(cut);
}

// Names the elements past the edge in the status bar, and clears the text when there are none. It
// runs on each change of the document, so moving an element back inside removes its name.
void DesignerWindow::showOutside()
{
    if (!m_outsideLabel)
        return;
    const QList<int> outside = m_editor->outsideLabel();
    QStringList names;
    for (int i : outside)
        names.append(elementName(m_document.state().element(i)));
    m_outsideLabel->setText(names.isEmpty() ? QString()
                                            : QStringLiteral("Über den Rand: ") + names.join(QStringLiteral(", ")));
    m_outsideLabel->setToolTip(names.join(u'\n'));
}

// Copies the document's page values into the label dock. It is the way back for edits from
// elsewhere, such as undo or a newly opened file.
void DesignerWindow::updateLabelPanel()
{
    const TemplateState& s = m_document.state();
    // Each setValue below raises valueChanged. From 100 x 150 to 60 x 40, setting the width would
    // otherwise report 60 x 150 as an edit before the height box is written, and put that mixed
    // size into the document. Nothing may return between here and the reset at the end, or the
    // boxes would stop working.
    m_updatingPanel = true;
    m_width->setValue(s.page.width.value());
    m_height->setValue(s.page.height.value());
    m_offsetX->setValue(s.page.offsetX.value());
    m_offsetY->setValue(s.page.offsetY.value());
    if (m_rawDpi)
        m_rawDpi->setValue(s.page.dotsPerInch);
    if (m_output)
        m_output->setCurrentIndex(m_output->findData(int(s.page.output)));
    // Starts at the last entry, the free size, and the loop leaves that one out. Width and height
    // must both fit, so 150 x 100 is not taken for a stock of 100 x 150. The fuzzy comparison
    // forgives the rounding of floating-point values.
    int stock = m_stock->count() - 1;
    for (int i = 0; i < m_stock->count() - 1; ++i) {
        const QSizeF size = m_stock->itemData(i).toSizeF();
        if (qFuzzyCompare(size.width(), s.page.width.value()) && qFuzzyCompare(size.height(), s.page.height.value()))
            stock = i;
    }
    m_stock->setCurrentIndex(stock);
    m_updatingPanel = false;
}

// Sets all three preview values and looks them up once. An empty day keeps the one chosen; an
// unknown one gives -1 from findData, which qMax turns into entry 0, no day.
void DesignerWindow::setPreview(const QString& branch, const QString& weight, const QString& liefertag)
{
    if (!liefertag.isEmpty())
        m_weekday->setCurrentIndex(qMax(0, m_weekday->findData(liefertag)));
    m_branch->setText(branch);
    m_weight->setText(weight);
    updatePreview();
}

void DesignerWindow::stepBranch(int step)
{
    // Empty when there is no branch in that direction; the number shown then stays.
    const QString next = m_preview.neighbour(m_branch->text(), step);
    if (next.isEmpty())
        return;
    m_branch->setText(next);
    updatePreview();
}

// The single place where preview data is made. The result is kept in m_previewData, as testPrint
// uses it too: the print shows the same branch, weight and day as the canvas.
void DesignerWindow::updatePreview()
{
    m_previewData = m_preview.lookup(m_branch->text(), m_weight->text(), m_weekday->currentData().toString());
    // Remembered for the next start; stepping stops at either end.
    designerSettings().setValue(kPreviewBranchKey, m_branch->text().trimmed());
    // Asks the same question as stepBranch, so a button is enabled exactly when a step that way
    // would find a branch.
    m_previousBranch->setEnabled(!m_preview.neighbour(m_branch->text(), -1).isEmpty());
    m_nextBranch->setEnabled(!m_preview.neighbour(m_branch->text(), 1).isEmpty());
    m_canvas->setFields(m_previewData.fields(), m_station);
    statusBar()->showMessage(m_previewData.message);
}

// True means the caller may drop the current document: it was unchanged, has been saved, or the
// user gave the changes up.
bool DesignerWindow::maybeSave()
{
    if (!m_document.isModified())
        return true;
    const QString name = m_path.isEmpty() ? QStringLiteral("Unbenannt") : QFileInfo(m_path).fileName();
    const auto answer =
        ui::MessageBox::ask(this, kProgram, QStringLiteral("Änderungen an %1 speichern?").arg(name),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // The result of the save counts, not the wish: after a cancelled file dialog or a failed write
    // the answer is false, and the window stays open with its changes.
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

// True when the window now stands for this path, even if it holds the default label because the
// file is absent or faulty; false when the user declined that, and then m_path stays as it was. It
// does not ask about unsaved changes: its callers in this class call maybeSave first.
bool DesignerWindow::openFile(const QString& path)
{
    // The whole label in view, also as the canvas gets its size.
    m_canvas->zoomToFit();
    m_loadErrors.clear();
    QFile file(path);
    if (!file.exists()) {
        m_document.setText(TemplateDocument::defaultText(), nullptr);
        // The label shown is not on disk under this name, so it has to count as modified;
        // otherwise closing would not offer to save it. The path is not remembered until a save
        // has created the file.
        m_document.markUnsaved();
        m_path = path;
        updateTitle();
        statusBar()->showMessage(
            QStringLiteral("%1 gibt es noch nicht: das Standardetikett ist geladen.").arg(QFileInfo(path).fileName()));
        return true;
    }
    report::TemplateFinding unread;
    const std::optional<QString> text = report::TemplateParser::readText(path, &unread);
    // A file that cannot be read and one that cannot be parsed end in the same question below:
    // either way the findings are in m_loadErrors.
    if (!text)
        m_loadErrors.append(unread);
    if (text && m_document.setText(*text, &m_loadErrors)) {
        m_path = path;
        remember(path);
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 geöffnet.").arg(QDir::toNativeSeparators(path)));
        return true;
    }

    QStringList lines;
    for (const report::TemplateFinding& e : m_loadErrors)
        lines.append(e.text());
    const QString name = QFileInfo(path).fileName();
    const auto answer = ui::MessageBox::ask(
        this, kProgram,
        QStringLiteral("%1 enthält Fehler und kann nicht gedruckt werden:\n\n%2\n\nMit dem Standardetikett beginnen? "
                       "Beim Speichern ersetzt es %1; die alte Datei bleibt als %1.bak erhalten.")
            .arg(name, lines.join(u'\n')),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The faulty file is not touched here. It is replaced at the next save, where saveAs first
    // copies it to the .bak file.
    if (answer == QMessageBox::Yes) {
        m_document.setText(TemplateDocument::defaultText(), nullptr);
        m_document.markUnsaved();
        m_path = path;
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 enthält Fehler: das Standardetikett ist geladen.").arg(name));
        return true;
    }
    statusBar()->showMessage(QStringLiteral("%1 enthält Fehler und ist nicht geöffnet.").arg(name));
    return false;
}

// False if the user cancels the question or the save fails; the current document then stays.
bool DesignerWindow::newFile()
{
    if (!maybeSave())
        return false;
    m_loadErrors.clear();
    m_document.setText(TemplateDocument::defaultText(), nullptr);
    m_editor->setSelection({});
    // With no path, the next save goes through the file dialog and cannot overwrite the template
    // that was open before.
    m_path.clear();
    updateTitle();
    statusBar()->showMessage(QStringLiteral("Neues Etikett aus dem Standardetikett."));
    return true;
}

// True once the document is on disk.
bool DesignerWindow::save()
{
    if (m_path.isEmpty()) {
        saveAsDialog();
        // The dialog method returns nothing, so success is read from the state: a cancelled dialog
        // leaves the path empty, as does a failed write, because saveAs sets it after success
        // alone.
        return !m_path.isEmpty() && !m_document.isModified();
    }
    return saveAs(m_path);
}

// Path, modified flag and recent list change after the file is in place. On a refusal or an error
// the document stays modified and tied to its former path, and the save can be tried again.
bool DesignerWindow::saveAs(const QString& path)
{
    if (const int outside = int(m_editor->outsideLabel().size()); outside > 0) {
        const auto answer =
            ui::MessageBox::ask(this, kProgram, outsideCount(outside, QStringLiteral("Trotzdem speichern?")),
                                QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
    }
    // Taken after the question, as the text that will be written.
    const QString text = m_document.text();
    QString failure;
    // The version before is kept beside it, as the template is: written
    // beside, synced and renamed into place.
    if (QFileInfo(path).isFile()) {
        // Label.RPT gets Label.RPT.bak, holding the file as it was just before this save. A path
        // that does not exist yet needs no copy and skips this step.
        const QString backup = path + QStringLiteral(".bak");
        int reason = 0;
        if (!files::copyFile(path, backup, files::Durability::PowerCut, &reason))
            failure = QStringLiteral("die Sicherungskopie %1 kann nicht angelegt werden (%2)")
                          .arg(QFileInfo(backup).fileName(), files::systemErrorText(reason));
    }
    // Written beside the old file and renamed into place: a crash, a power
    // cut or a full disk never leaves half a template for the station to
    // print.
    int reason = 0;
    // Not reached when the backup failed: the old template is replaced only if its copy exists.
    if (failure.isEmpty() && !files::replaceFile(path, text.toUtf8(), files::Durability::PowerCut, &reason))
        failure = files::systemErrorText(reason);
    if (!failure.isEmpty()) {
        ui::MessageBox::information(
            this, kProgram,
            QStringLiteral("%1 wurde nicht gespeichert: %2.").arg(QDir::toNativeSeparators(path), failure));
        return false;
    }
    m_path = path;
    m_document.markSaved();
    remember(path);
    updateTitle();
    statusBar()->showMessage(QStringLiteral("%1 gespeichert.").arg(QDir::toNativeSeparators(path)), 8000);
    return true;
}

// Edits the text of one element in a dialog. An index out of range is ignored, as is an element
// without content.
void DesignerWindow::editContent(int element)
{
    const TemplateState& s = m_document.state();
    if (element < 0 || element >= s.elementCount() || !hasContent(s.element(element)))
        return;
    const report::LabelElement& e = s.element(element);
    const auto* text = std::get_if<report::TextElement>(&e);
    QList<QPair<QString, QString>> fields;
    for (int i = 0; i < m_fields->count(); ++i) {
        const QListWidgetItem* item = m_fields->item(i);
        const QString placeholder = item->data(Qt::UserRole).toString();
        // Takes the description back out of the shown text: from "{VORT}  Kunde: Ort" the first 6
        // characters go, and trimming removes the two blanks, which leaves "Kunde: Ort".
        fields.append({placeholder, item->text().mid(placeholder.size()).trimmed()});
    }
    // The references into the document are read here, before the dialog runs its own event loop;
    // afterwards the index alone is used. The wrap flag is false for a barcode, since text is then
    // null.
    TextEditor editor(elementName(e), contentOf(e), text && text->fit == report::TextFit::Wrap, fields, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // changeContent names no element and works on the selection, so the edited element has to be
    // selected first.
    m_editor->setSelection({element});
    m_editor->changeContent(editor.content());
}

// Raises the dock's minimum width to what the panel needs and never lowers it, so the dock does
// not jump narrower and wider as the selection moves between elements.
void DesignerWindow::fitPropertyDock()
{
    auto* dock = findChild<QDockWidget*>(QStringLiteral("propertiesDock"));
    auto* scroll = dock ? qobject_cast<QScrollArea*>(dock->widget()) : nullptr;
    if (!scroll)
        return;
    // Room for the scroll bar is counted even while it is hidden, so its appearance does not cover
    // the content: a panel of 260, a bar of 16 and a frame of 1 on each side make 278.
    const int needed = m_properties->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() +
                       2 * scroll->frameWidth();
    if (dock->minimumWidth() < needed)
        dock->setMinimumWidth(needed);
}

void DesignerWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitPropertyDock();
    // Whole on the screen, now that the window manager's frame is known.
    if (const QScreen* screen = this->screen(); screen && !isMaximized() && !isFullScreen()) {
        const QRect space = screen->availableGeometry();
        QRect outer = frameGeometry();
        if (!space.contains(outer)) {
            // The difference between outer size and size is the frame. With 1366 x 728 available,
            // a window of 1350 x 720 and an outer size of 1360 x 760, the frame takes 10 x 40 and
            // the window shrinks to 1350 x 688.
            resize(size().boundedTo(space.size() - (outer.size() - size())));
            outer = frameGeometry();
            // right() is the last pixel inside, hence the + 1: in a space from 0 to 1365 an outer
            // width of 1360 may start at 6 at most. A window still wider than the space would put
            // the upper limit below the lower one, which std::clamp does not allow; std::max then
            // pins it to the left edge. The top works the same way.
            outer.moveLeft(
                std::clamp(outer.left(), space.left(), std::max(space.left(), space.right() - outer.width() + 1)));
            outer.moveTop(
                std::clamp(outer.top(), space.top(), std::max(space.top(), space.bottom() - outer.height() + 1)));
            move(outer.topLeft());
        }
    }
}

QString DesignerWindow::aboutText()
{
    return QStringLiteral("Etikettendesigner %1\nDer Etikettendesigner der Packstation Etikettendruck.")
        .arg(QStringLiteral(ETK_VERSION));
}

QStringList DesignerWindow::recentFiles() { return designerSettings().value(kRecentKey).toStringList(); }

// Puts the path at the head of the list. From A B C D E, opening C gives C A B D E, while a new F
// gives F A B C D.
void DesignerWindow::remember(const QString& path)
{
    QStringList files = recentFiles();
    // Stored as an absolute path, so a file opened by a relative name is found again from another
    // working directory and not listed twice.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kRecentCount)
        files.removeLast();
    designerSettings().setValue(kRecentKey, files);
    fillRecent();
}

void DesignerWindow::fillRecent()
{
    if (!m_recent)
        return;
    m_recent->clear();
    const QStringList files = recentFiles();
    for (const QString& path : files) {
        QAction* a = m_recent->addAction(QFileInfo(path).fileName());
        a->setToolTip(QDir::toNativeSeparators(path));
        // The entry itself shows just the file name; the whole path in the status bar tells apart
        // two templates of the same name in different folders.
        a->setStatusTip(QDir::toNativeSeparators(path));
        a->setData(path);
        // The handler keeps its own copy of the path, because a successful openFile calls
        // remember, which empties and refills this very menu.
        connect(a, &QAction::triggered, this, [this, path] {
            if (maybeSave())
                openFile(path);
        });
    }
    m_recent->setEnabled(!files.isEmpty());
}

// Builds the guide at the first call and shows the same dialog again later, with its size and
// scroll position. It is not modal, so it can stay open beside the work.
void DesignerWindow::showHelp()
{
    if (!m_help) {
        // The built-in resources must be registered before the ":/designer" path below can be
        // opened.
        initDesignerResources();
        m_help = new QDialog(this);
        m_help->setObjectName(QStringLiteral("helpDialog"));
        m_help->setWindowTitle(QStringLiteral("Anleitung – Etikettendesigner %1").arg(QStringLiteral(ETK_VERSION)));
        auto* layout = new QVBoxLayout(m_help);
        auto* text = new QTextBrowser(m_help);
        text->setOpenExternalLinks(true);
        QFile file(QStringLiteral(":/designer/designer.md"));
        if (file.open(QIODevice::ReadOnly))
            text->setMarkdown(QString::fromUtf8(file.readAll()));
        layout->addWidget(text);
        const QRect space = screen()->availableGeometry();
        // At most 900 x 1000 and never over three quarters of the screen: with 1920 x 1040
        // available it becomes 900 x 780.
        m_help->resize(std::min(900, space.width() * 3 / 4), std::min(1000, space.height() * 3 / 4));
    }
    m_help->show();
    m_help->raise();
}

void DesignerWindow::openDialog()
{
    // Asked before the file dialog, so that openFile may replace the document without a further
    // question.
    if (!maybeSave())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Etikettenvorlage öffnen"),
                                     m_path.isEmpty() ? m_station : QFileInfo(m_path).absolutePath(),
                                     QStringLiteral("Etikettenvorlagen (*.RPT *.rpt);;Alle Dateien (*)"));
    if (!path.isEmpty())
        openFile(path);
}

void DesignerWindow::saveAsDialog()
{
    // Proposes the current file, or Label.RPT in the station's folder for a label without one. An
    // empty answer means cancelled and leaves everything as it was.
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Etikettenvorlage speichern unter"),
                                     m_path.isEmpty() ? QDir(m_station).filePath(QStringLiteral("Label.RPT")) : m_path,
                                     QStringLiteral("Etikettenvorlagen (*.RPT *.rpt);;Alle Dateien (*)"));
    if (!path.isEmpty())
        saveAs(path);
}

QString DesignerWindow::askPdfPath()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Kein Drucker: Testdruck als PDF speichern"),
                                        QDir::home().filePath(QStringLiteral("Testdruck.pdf")),
                                        QStringLiteral("PDF-Dateien (*.pdf)"));
}

DesignerWindow::TestPrint::Result DesignerWindow::testPrint(const TestPrint::Options& options)
{
    // Prints the text of the document as it stands, unsaved changes included, with the data of the
    // last updatePreview. The PDF question is handed along and not asked here.
    return TestPrint::print(m_document.text(), m_previewData.variables, m_previewData.record, m_station, m_askPdfPath,
                            options);
}

DesignerWindow::TestPrint::Result DesignerWindow::calibrationPrint(const TestPrint::Options& options)
{
    // Needs just the page settings; elements and preview data play no part.
    return TestPrint::calibrate(m_document.state().page, m_station, m_askPdfPath, options);
}

// Adds the problems to the message, separated by semicolons. Without a time limit the text stays
// until another message replaces it.
void DesignerWindow::showPrintResult(const TestPrint::Result& result)
{
    QString text = result.message;
    if (!result.problems.isEmpty())
        text += QStringLiteral(" Hinweis: ") + result.problems.join(QStringLiteral("; "));
    statusBar()->showMessage(text);
}

} // namespace designer
