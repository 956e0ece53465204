/*
 * Builds the main window of a label template editor and ties its parts to one document. The
 * actions, docks and canvas change the document through the editor or through the document itself,
 * whose signals then refresh the title and the label panel. The preview docks look up a branch, a
 * weight and a delivery day; the result feeds the canvas and the test print alike. Opening, saving
 * and closing share the current path and the document's modified state, and a path is taken over
 * only once the document under it is in place. The set-up has a fixed order: actions are found by
 * name, so they must exist before the menus are filled.
 */
#include "designer/DesignerWindow.h"

#include "designer/LabelCanvas.h"
#include "designer/LabelImage.h"
#include "designer/PropertyPanel.h"
#include "files/Replace.h"
#include "files/SystemError.h"
#include "report/LabelFormat.h"
#include "report/TemplateParser.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cerrno>

namespace designer {

namespace {

const QString kProgram = QStringLiteral("Etikettendesigner");

// Monday comes first, as in QDate::dayOfWeek; the preselection in buildDocks relies on this order.
const char* const kWeekdays[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};

// The list "Felder": its entries drag out as their placeholder text.
class FieldList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Replaces the list widget's own item format, so that a drop target is offered plain text and
    // nothing else.
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        // The caller takes ownership of the data. With no items it goes out without any text.
        auto* data = new QMimeData;
        // UserRole holds the bare placeholder; the visible text may carry a description after it.
        // Only the first item is dragged.
        if (!items.isEmpty())
            data->setText(items.first()->data(Qt::UserRole).toString());
        return data;
    }
};

// The box has no parent yet; the form it is put into with addRow takes it over.
QDoubleSpinBox* lengthBox(double min, double max)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(min, max);
    spin->setDecimals(2);
    spin->setSingleStep(0.5);
    // Without this, typing 100 would also report 10 on the way, and each such value would resize
    // the label. Now valueChanged comes when the entry is finished or a step is made.
    spin->setKeyboardTracking(false);
    return spin;
}

// A row of a form whose control is named after its label.
void addRow(QFormLayout* form, const QString& text, QWidget* control)
{
    auto* label = new QLabel(text);
    // QFormLayout sets the buddy itself only when it gets the label as a string, not as a ready
    // QLabel.
    label->setBuddy(control);
    nameAfterLabel(control, text);
    form->addRow(label, control);
}

} // namespace

// The editor works on this window's m_document by pointer, and the canvas and the property panel
// share that one editor, so a selection or an edit made in one is the same for the other.
DesignerWindow::DesignerWindow(QString stationDirectory, QWidget* parent)
    : QMainWindow(parent), m_station(std::move(stationDirectory)), m_editor(new LabelEditor(&m_document, this)),
      m_canvas(new LabelCanvas(m_editor, this)), m_properties(new PropertyPanel(m_editor, m_station, this)),
      m_preview(m_station)
{
    setCentralWidget(m_canvas);
    // Must come before buildDocks, which reads the canvas's resolution to fill and preset the list
    // of resolutions.
    m_canvas->setResolution(defaultPrinterResolution());
    // Actions first: buildMenus looks them up by object name and would get null pointers
    // otherwise.
    buildActions();
    buildMenus();
    buildDocks();

    // The three labels are added as permanent widgets, so the passing messages of showMessage do
    // not cover them.
    m_position = new QLabel;
    m_position->setAccessibleName(QStringLiteral("Zeigerposition"));
    m_zoomLabel = new QLabel;
    m_zoomLabel->setAccessibleName(QStringLiteral("Zoom"));
    m_problemLabel = new QLabel;
    m_problemLabel->setAccessibleName(QStringLiteral("Druckhinweise"));
    m_problemLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    statusBar()->addPermanentWidget(m_problemLabel);
    statusBar()->addPermanentWidget(m_position);
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->setAccessibleName(QStringLiteral("Statuszeile"));

    // Off the label the text is emptied, so that no stale position stays in the bar.
    connect(m_canvas, &LabelCanvas::pointerAt, this, [this](QPointF mm, bool onLabel) {
        m_position->setText(onLabel ? QStringLiteral("x %1 mm, y %2 mm")
                                          .arg(QString::number(mm.x(), 'f', 1), QString::number(mm.y(), 'f', 1))
                                    : QString());
    });
    // A zoom of 1.5 at 203 dpi reads "150 %, 203 dpi". It is called once by hand below, since the
    // signal reports only changes.
    auto showZoom = [this](double zoom) {
        m_zoomLabel->setText(QStringLiteral("%1 %, %2 dpi").arg(qRound(zoom * 100)).arg(m_canvas->resolution()));
    };
    connect(m_canvas, &LabelCanvas::zoomChanged, this, showZoom);
    showZoom(m_canvas->zoom());
    // The bar has room for one problem, the first; the tooltip lists them all, one per line.
    connect(m_canvas, &LabelCanvas::problemsChanged, this, [this](const QStringList& problems) {
        m_problemLabel->setText(problems.isEmpty() ? QString() : problems.first());
        m_problemLabel->setToolTip(problems.join(u'\n'));
    });
    connect(m_properties, &PropertyPanel::message, this,
            [this](const QString& text) { statusBar()->showMessage(text, 8000); });
    connect(&m_document, &TemplateDocument::modifiedChanged, this, &DesignerWindow::updateTitle);
    // The panel is filled from the document again after a change, so edits made elsewhere show up
    // in its boxes too.
    connect(&m_document, &TemplateDocument::changed, this, &DesignerWindow::updateLabelPanel);

    // Both prints pass this function on to TestPrint::print; the file dialog opens only if it is
    // called there.
    m_askPdfPath = [this] { return askPdfPath(); };
    resize(1280, 860);
    // The signals connected above tell of changes only, so the starting state is filled in by
    // hand.
    updateLabelPanel();
    updatePreview();
    updateTitle();
}

// Creates an action owned by the window. The object name is its key: action() finds it by that
// name, and the lists for menus, tool bar and selection use the same spelling.
QAction* DesignerWindow::makeAction(const QString& name, const QString& text, const QKeySequence& keys,
                                    std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    // The lambda takes no argument and so drops the checked flag that triggered carries.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // Added to the window itself, the shortcut works even for an action that stands in no menu.
    addAction(action);
    return action;
}

// Searches the window's children of type QAction only, so a dock or control of the same name does
// not get in the way. An unknown name gives null.
QAction* DesignerWindow::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void DesignerWindow::buildActions()
{
    makeAction(QStringLiteral("new"), QStringLiteral("&Neu"), QKeySequence::New, [this] { newFile(); });
    makeAction(QStringLiteral("open"), QStringLiteral("Ö&ffnen …"), QKeySequence::Open, [this] { openDialog(); });
    makeAction(QStringLiteral("save"), QStringLiteral("&Speichern"), QKeySequence::Save, [this] { save(); });
    makeAction(QStringLiteral("saveAs"), QStringLiteral("Speichern &unter …"), QKeySequence::SaveAs,
               [this] { saveAsDialog(); });
    // Replaces the whole state as one named edit of the open document. Unlike newFile it leaves
    // m_path alone, so a later save goes to the same file.
    makeAction(QStringLiteral("defaultLabel"), QStringLiteral("Standardetikett laden"), {}, [this] {
        const auto initial = TemplateDocument::parse(TemplateDocument::defaultText(), nullptr);
        // The parsed state is copied in only if parsing gave one; otherwise the document stays
        // untouched.
        if (initial)
            m_document.apply(QStringLiteral("Standardetikett laden"), [&](TemplateState& s) { s = *initial; });
    });
    makeAction(QStringLiteral("testPrint"), QStringLiteral("&Testdruck"), QKeySequence::Print,
               [this] { showPrintResult(testPrint()); });
    makeAction(QStringLiteral("calibrationPrint"), QStringLiteral("&Kalibrierdruck"), {},
               [this] { showPrintResult(calibrationPrint()); });
    makeAction(QStringLiteral("quit"), QStringLiteral("&Beenden"), QKeySequence::Quit, [this] { close(); });

    // Undo and redo are kept as members because their texts and enabled states follow the undo
    // stack.
    m_undo = makeAction(QStringLiteral("undo"), QStringLiteral("&Rückgängig"), QKeySequence::Undo,
                        [this] { m_document.undoStack()->undo(); });
    m_redo = makeAction(QStringLiteral("redo"), QStringLiteral("&Wiederholen"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                        [this] { m_document.undoStack()->redo(); });
    // Replaces the single shortcut set by makeAction: Ctrl+Y stays first, and the platform's own
    // redo keys work beside it.
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    QUndoStack* stack = m_document.undoStack();
    // Appends the name of the next step, such as "Rückgängig: Standardetikett laden". With nothing
    // to undo or redo the bare word stays and the action is disabled.
    auto undoText = [this, stack] {
        m_undo->setText(stack->canUndo() ? QStringLiteral("&Rückgängig: %1").arg(stack->undoText())
                                         : QStringLiteral("&Rückgängig"));
        m_redo->setText(stack->canRedo() ? QStringLiteral("&Wiederholen: %1").arg(stack->redoText())
                                         : QStringLiteral("&Wiederholen"));
        m_undo->setEnabled(stack->canUndo());
        m_redo->setEnabled(stack->canRedo());
    };
    // The index moves with each push, undo and redo, which is when the next step's name can
    // change.
    connect(stack, &QUndoStack::indexChanged, this, undoText);
    connect(stack, &QUndoStack::cleanChanged, this, undoText);
    undoText();

    // A line edit that has the focus claims the usual editing keys before these shortcuts, so
    // copying or deleting inside a text field does not touch the label's elements.
    makeAction(QStringLiteral("cut"), QStringLiteral("&Ausschneiden"), QKeySequence::Cut, [this] { m_editor->cut(); });
    makeAction(QStringLiteral("copy"), QStringLiteral("&Kopieren"), QKeySequence::Copy, [this] { m_editor->copy(); });
    makeAction(QStringLiteral("paste"), QStringLiteral("&Einfügen"), QKeySequence::Paste,
               [this] { m_editor->paste(); });
    makeAction(QStringLiteral("delete"), QStringLiteral("&Löschen"), QKeySequence::Delete,
               [this] { m_editor->remove(); });
    makeAction(QStringLiteral("selectAll"), QStringLiteral("Alles &auswählen"), QKeySequence::SelectAll,
               [this] { m_editor->selectAll(); });
    // Pairs each action name with its alignment; the visible text comes from
    // LabelEditor::alignName.
    const struct {
        const char* name;
        LabelEditor::Align how;
    } aligns[] = {
        {"alignLeft", LabelEditor::Align::Left},     {"alignCentre", LabelEditor::Align::Centre},
        {"alignRight", LabelEditor::Align::Right},   {"alignTop", LabelEditor::Align::Top},
        {"alignMiddle", LabelEditor::Align::Middle}, {"alignBottom", LabelEditor::Align::Bottom},
    };
    for (const auto& a : aligns) {
        // Copied out of the table and captured by value: the table is a local array, gone long
        // before the action runs.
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
    // As with the alignments, the kind is copied so that the lambda outlives the table.
    for (const auto& k : kinds) {
        const ElementKind kind = k.kind;
        QAction* add = makeAction(QString::fromLatin1(k.name), kindName(kind), {}, [this, kind] {
            // New elements appear near the top left of what is in view.
            const QPointF at = m_canvas->toMm(QPointF(40, 40));
            const TemplateState& s = m_document.state();
            // Rounded to whole millimetres and kept 10 mm clear of the right edge: on a label 100
            // mm wide, 95.6 becomes 96 and then 90. On a label narrower than 10 mm the upper limit
            // would be negative, so qMax makes it 0.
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
        // Paste and selectAll are not in the list below, as neither needs a selection. A name
        // added there must belong to an action created above, since the result of action() is used
        // without a check.
        const bool any = !m_editor->selection().isEmpty();
        for (const char* name : {"cut", "copy", "delete", "alignLeft", "alignCentre", "alignRight", "alignTop",
                                 "alignMiddle", "alignBottom", "raise", "lower"})
            action(QString::fromLatin1(name))->setEnabled(any);
    };
    connect(m_editor, &LabelEditor::selectionChanged, this, selectionActions);
    // Sets the starting state, as selectionChanged has not been heard yet.
    selectionActions();
}

namespace {

// Actions by name into a menu or tool bar; "" is a separator.
template <typename Bar>
void fillWith(Bar* bar, const DesignerWindow* window, std::initializer_list<const char*> names)
{
    // Menus and tool bar receive the same QAction objects, so a new text or enabled state shows in
    // both at once.
    for (const char* name : names) {
        if (*name)
            bar->addAction(window->action(QString::fromLatin1(name)));
        else
            bar->addSeparator();
    }
}

} // namespace

// Needs buildActions to have run. Names are looked up as they stand, so renaming an action means
// changing the lists here as well.
void DesignerWindow::buildMenus()
{
    // Generic in the bar, because it serves both QMenu and QToolBar.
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

    QToolBar* tools = addToolBar(QStringLiteral("Werkzeuge"));
    tools->setObjectName(QStringLiteral("tools"));
    tools->setAccessibleName(QStringLiteral("Werkzeuge"));
    // makeAction sets no icons, so the texts are what the buttons have to show.
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fill(tools, {"new",
                 "open",
                 "save",
                 "",
                 "undo",
                 "redo",
                 "",
                 "addText",
                 "addBarcode",
                 "addLine",
                 "addBox",
                 "addImage",
                 "",
                 "delete",
                 "raise",
                 "lower",
                 "",
                 "zoomIn",
                 "zoomOut",
                 "zoomFit",
                 "",
                 "testPrint",
                 "calibrationPrint"});
}

// Creates the panels and their connections. Controls that show document values come in two sorts:
// spin boxes, whose valueChanged also fires when the program sets them and which therefore check
// m_updatingPanel, and combo boxes connected to activated, which fires for the user's choice only.
void DesignerWindow::buildDocks()
{
    auto dock = [this](const QString& title, const QString& name, QWidget* content,
                       Qt::DockWidgetArea area = Qt::RightDockWidgetArea) {
        auto* d = new QDockWidget(title, this);
        // The object names are used again at the end of this method, where findChild fetches three
        // docks to share out the height.
        d->setObjectName(name);
        d->setAccessibleName(title);
        // Without DockWidgetClosable a panel can be moved or floated but has no close button; the
        // menus have no entry to bring one back.
        d->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        d->setWidget(content);
        addDockWidget(area, d);
        return d;
    };

    // Preview data.
    auto* preview = new QWidget;
    auto* previewForm = new QFormLayout(preview);
    m_branch = new QLineEdit;
    // The limit holds for setPreview too: a longer text set there is cut to its first ten
    // characters.
    m_branch->setMaxLength(10);
    m_weight = new QLineEdit(QStringLiteral("12.34 kg"));
    m_weekday = new QComboBox;
    // The data, not the shown text, goes to the lookup, so "(keiner)" passes an empty day.
    m_weekday->addItem(QStringLiteral("(keiner)"), QString());
    for (const char* day : kWeekdays)
        m_weekday->addItem(QString::fromUtf8(day), QString::fromUtf8(day));
    // With "(keiner)" at index 0, the day's number is its index: Wednesday is 3 and selects
    // "Mittwoch".
    m_weekday->setCurrentIndex(QDate::currentDate().dayOfWeek());
    addRow(previewForm, QStringLiteral("Filiale:"), m_branch);
    addRow(previewForm, QStringLiteral("Gewicht:"), m_weight);
    addRow(previewForm, QStringLiteral("Liefertag:"), m_weekday);
    // Fires on Enter or when the focus leaves, so the branch is not looked up at every keystroke.
    connect(m_branch, &QLineEdit::editingFinished, this, &DesignerWindow::updatePreview);
    connect(m_weight, &QLineEdit::editingFinished, this, &DesignerWindow::updatePreview);
    // Unlike currentIndexChanged this stays quiet when setPreview sets the day, which then makes a
    // single lookup itself.
    connect(m_weekday, &QComboBox::activated, this, &DesignerWindow::updatePreview);
    dock(QStringLiteral("Vorschau"), QStringLiteral("previewDock"), preview);

    // Label stock, offset and resolution.
    auto* label = new QWidget;
    auto* labelForm = new QFormLayout(label);
    m_stock = new QComboBox;
    for (const LabelStock& s : commonLabelStock())
        m_stock->addItem(s.name, QSizeF(s.widthMm, s.heightMm));
    // Must stay the last entry: updateLabelPanel falls back to it by position. Its size is
    // invalid, which tells the handler below to change nothing.
    m_stock->addItem(QStringLiteral("Eigene Größe"), QSizeF());
    // A page outside these limits is only shown clamped; updateLabelPanel does not write the
    // clamped value back.
    m_width = lengthBox(5, 1000);
    m_height = lengthBox(5, 1000);
    m_offsetX = lengthBox(-50, 50);
    m_offsetY = lengthBox(-50, 50);
    m_resolution = new QComboBox;
    QList<int> dpis = {203, 300, 600};
    // A resolution not in the list goes to the front, 360 giving 360, 203, 300, 600, so that
    // findData below has an entry to find.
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
        // Only keywords of the types Resolution and Output get a control in this loop; the others
        // are passed over.
        if (k.type == report::ValueType::Resolution) {
            // The range is dereferenced straight away, so this type has to have one.
            const report::NumberRange range = *report::numberRange(k.type);
            m_rawDpi = new QSpinBox;
            m_rawDpi->setObjectName(k.name);
            m_rawDpi->setKeyboardTracking(false);
            m_rawDpi->setRange(int(range.least), int(range.most));
            addRow(labelForm, k.label, m_rawDpi);
            // The keyword's name is copied into the lambda and is what the editor uses to tell
            // which label value to set.
            connect(m_rawDpi, &QSpinBox::valueChanged, this, [this, name = k.name](int dpi) {
                if (!m_updatingPanel)
                    m_editor->setLabelValue(name, dpi);
            });
        } else if (k.type == report::ValueType::Output) {
            m_output = new QComboBox;
            m_output->setObjectName(k.name);
            // Each entry carries its enum value as a number; updateLabelPanel finds the entry by
            // that value, so the order here is free.
            m_output->addItem(QStringLiteral("Automatisch (ZPL ohne Treiber)"), int(report::LabelOutputKind::Auto));
            m_output->addItem(QStringLiteral("PDF"), int(report::LabelOutputKind::Pdf));
            m_output->addItem(QStringLiteral("ZPL II"), int(report::LabelOutputKind::Zpl));
            addRow(labelForm, k.label, m_output);
            // No check of m_updatingPanel is needed, since setCurrentIndex does not emit
            // activated.
            connect(m_output, &QComboBox::activated, this,
                    [this, name = k.name](int index) { m_editor->setLabelValue(name, m_output->itemData(index)); });
        }
    }
    connect(m_stock, &QComboBox::activated, this, [this](int index) {
        const QSizeF size = m_stock->itemData(index).toSizeF();
        // "Eigene Größe" has no valid size, so choosing it keeps the present width and height.
        if (size.isValid())
            m_editor->setLabelSize(size.width(), size.height());
    });
    auto sizeChanged = [this] {
        // Suppresses the echo while the panel is being filled. Going from 100 x 50 to 80 x 40,
        // setting the width first would otherwise send 80 x 50 back to the editor as an edit.
        if (!m_updatingPanel)
            m_editor->setLabelSize(m_width->value(), m_height->value());
    };
    connect(m_width, &QDoubleSpinBox::valueChanged, this, sizeChanged);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, sizeChanged);
    auto offsetChanged = [this] {
        // The same guard as for the size: the two offsets are set one after the other.
        if (!m_updatingPanel)
            m_editor->setOffset(m_offsetX->value(), m_offsetY->value());
    };
    connect(m_offsetX, &QDoubleSpinBox::valueChanged, this, offsetChanged);
    connect(m_offsetY, &QDoubleSpinBox::valueChanged, this, offsetChanged);
    // Changes only how the canvas shows the label. The document's own resolution is the spin box
    // made from the keyword table above.
    connect(m_resolution, &QComboBox::activated, this, [this](int index) {
        m_canvas->setResolution(m_resolution->itemData(index).toInt());
        // The status text names the dpi as well as the zoom, so it is written anew here in the
        // form showZoom uses.
        m_zoomLabel->setText(
            QStringLiteral("%1 %, %2 dpi").arg(qRound(m_canvas->zoom() * 100)).arg(m_canvas->resolution()));
    });
    dock(QStringLiteral("Etikett und Drucker"), QStringLiteral("labelDock"), label);

    // Properties of the selected element.
    auto* scroll = new QScrollArea;
    // Lets the panel follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_properties);
    scroll->setAccessibleName(QStringLiteral("Eigenschaften"));
    dock(QStringLiteral("Eigenschaften"), QStringLiteral("propertiesDock"), scroll);

    // Fields: the ten variables, the branch record's fields, and whatever
    // else the renderer knows ({Datum}, {Uhrzeit}).
    m_fields = new FieldList;
    m_fields->setAccessibleName(QStringLiteral("Felder"));
    m_fields->setDragEnabled(true);
    // Entries can be dragged out, but nothing can be dropped into the list or moved within it.
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    m_fields->setToolTip(QStringLiteral("Doppelklick: in den Inhalt des gewählten Elements einfügen; "
                                        "auf das Etikett ziehen: neuer Text"));
    auto addField = [this](const QString& placeholder, const QString& description) {
        QString why;
        // Asks the renderer's own check, so a placeholder it refuses is not offered in the list.
        if (!report::LabelFields::check(placeholder, &why))
            return;
        // Shows, for instance, "{VORT}  Kunde: Ort"; dragging and double-clicking use the bare
        // "{VORT}" stored in UserRole.
        auto* item = new QListWidgetItem(
            description.isEmpty() ? placeholder : QStringLiteral("%1  %2").arg(placeholder, description));
        item->setData(Qt::UserRole, placeholder);
        m_fields->addItem(item);
    };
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
    // A variable missing from the table above is still listed, just without a description, as
    // value() then gives an empty string.
    for (const QString& name : report::LabelFields::variableNames())
        addField(u'{' + name + u'}', described.value(name));
    // A branch field ORT becomes "{ARTP.ORT}"; all of these share one description.
    for (const QString& field : m_preview.branchFields())
        addField(QStringLiteral("{ARTP.%1}").arg(field), QStringLiteral("Filiale"));
    addField(QStringLiteral("{Datum}"), QStringLiteral("heutiges Datum"));
    addField(QStringLiteral("{Uhrzeit}"), QStringLiteral("Uhrzeit des Drucks"));
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A false result means that there was no element to take the placeholder, hence the hint.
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

// Has to be called by hand wherever m_path changes, since only the document's modified state sends
// a signal.
void DesignerWindow::updateTitle()
{
    const QString name = m_path.isEmpty() ? QStringLiteral("Unbenannt") : QFileInfo(m_path).fileName();
    // Qt shows the "[*]" as an asterisk while the window counts as modified and hides it
    // otherwise.
    setWindowTitle(QStringLiteral("%1 – %2[*]").arg(kProgram, name));
    setWindowModified(m_document.isModified());
}

void DesignerWindow::updateLabelPanel()
{
    const TemplateState& s = m_document.state();
    // Raised for the whole refill, so the handlers of the spin boxes send nothing back. A return
    // added before the reset at the end would leave the panel deaf to the user.
    m_updatingPanel = true;
    m_width->setValue(s.page.width.value());
    m_height->setValue(s.page.height.value());
    m_offsetX->setValue(s.page.offsetX.value());
    m_offsetY->setValue(s.page.offsetY.value());
    // The box exists only if the keyword table held a keyword of its type; the same goes for the
    // output list.
    if (m_rawDpi)
        m_rawDpi->setValue(s.page.dotsPerInch);
    if (m_output)
        m_output->setCurrentIndex(m_output->findData(int(s.page.output)));
    // Starts at the last entry, "Eigene Größe", which stays selected when no stock matches both
    // sides.
    int stock = m_stock->count() - 1;
    for (int i = 0; i < m_stock->count() - 1; ++i) {
        const QSizeF size = m_stock->itemData(i).toSizeF();
        // Compared with a tolerance, so tiny rounding differences do not turn a known stock into a
        // custom size. Of two entries of the same size the later one wins.
        if (qFuzzyCompare(size.width(), s.page.width.value()) && qFuzzyCompare(size.height(), s.page.height.value()))
            stock = i;
    }
    m_stock->setCurrentIndex(stock);
    m_updatingPanel = false;
}

void DesignerWindow::setPreview(const QString& branch, const QString& weight, const QString& liefertag)
{
    // An empty day keeps the present choice. An unknown one gives -1 from findData, which qMax
    // turns into 0, "(keiner)".
    if (!liefertag.isEmpty())
        m_weekday->setCurrentIndex(qMax(0, m_weekday->findData(liefertag)));
    m_branch->setText(branch);
    m_weight->setText(weight);
    // Setting the texts does not emit editingFinished, so the lookup is started here, once for all
    // three values.
    updatePreview();
}

void DesignerWindow::updatePreview()
{
    // Kept as a member because testPrint uses the same variables and record as the canvas.
    m_previewData = m_preview.lookup(m_branch->text(), m_weight->text(), m_weekday->currentData().toString());
    m_canvas->setFields(m_previewData.fields(), m_station);
    // Shown without a time limit: it stays until another message replaces it, and an empty one
    // clears the bar.
    statusBar()->showMessage(m_previewData.message);
}

// True means that the caller may drop the present document: it was unmodified, has been saved, or
// the user gave it up.
bool DesignerWindow::maybeSave()
{
    if (!m_document.isModified())
        return true;
    const QString name = m_path.isEmpty() ? QStringLiteral("Unbenannt") : QFileInfo(m_path).fileName();
    const auto answer =
        ui::MessageBox::ask(this, kProgram, QStringLiteral("Änderungen an %1 speichern?").arg(name),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // A failed save or a cancelled file dialog counts as no, so the changes are not lost with the
    // window or the next file.
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

// The action "quit" calls close() and therefore passes through the same question.
void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

// Returns true when the window now holds a document for this path, be it the file's content or the
// default label. It does not ask about unsaved changes; openDialog does so beforehand.
bool DesignerWindow::openFile(const QString& path)
{
    m_loadErrors.clear();
    QFile file(path);
    if (!file.exists()) {
        m_document.setText(TemplateDocument::defaultText(), nullptr);
        // The default label is not on disk yet, so it counts as a change, and closing asks whether
        // to save it.
        m_document.markUnsaved();
        // The path is taken although no file exists, so that save() creates it without a dialog.
        m_path = path;
        updateTitle();
        statusBar()->showMessage(
            QStringLiteral("%1 gibt es noch nicht: das Standardetikett ist geladen.").arg(QFileInfo(path).fileName()));
        return true;
    }
    report::TemplateFinding unread;
    const std::optional<QString> text = report::TemplateParser::readText(path, &unread);
    // A file that cannot be read and one that cannot be parsed end in the same question below,
    // each with its own findings.
    if (!text)
        m_loadErrors.append(unread);
    if (text && m_document.setText(*text, &m_loadErrors)) {
        m_path = path;
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 geöffnet.").arg(QDir::toNativeSeparators(path)));
        return true;
    }

    QStringList lines;
    for (const report::TemplateFinding& e : m_loadErrors)
        lines.append(e.text());
    const QString name = QFileInfo(path).fileName();
    // Name and findings go in with one call of arg, so a percent sign in either is not taken for a
    // placeholder.
    const auto answer = ui::MessageBox::ask(
        this, kProgram,
        QStringLiteral("%1 enthält Fehler und kann nicht gedruckt werden:\n\n%2\n\nMit dem Standardetikett beginnen? "
                       "Beim Speichern ersetzt es %1; die alte Datei bleibt als %1.bak erhalten.")
            .arg(name, lines.join(u'\n')),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The faulty file stays as it is on disk until the user saves; only then does saveAs copy it
    // to the .bak file and replace it.
    if (answer == QMessageBox::Yes) {
        m_document.setText(TemplateDocument::defaultText(), nullptr);
        m_document.markUnsaved();
        m_path = path;
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 enthält Fehler: das Standardetikett ist geladen.").arg(name));
        return true;
    }
    // After a no, m_path and the title keep their former values.
    statusBar()->showMessage(QStringLiteral("%1 enthält Fehler und ist nicht geöffnet.").arg(name));
    return false;
}

// False means that the user cancelled or that saving the old label failed; nothing has been
// changed then.
bool DesignerWindow::newFile()
{
    if (!maybeSave())
        return false;
    m_loadErrors.clear();
    m_document.setText(TemplateDocument::defaultText(), nullptr);
    // The selection belonged to the label just replaced.
    m_editor->setSelection({});
    // With no path, the next save asks for a file name.
    m_path.clear();
    updateTitle();
    statusBar()->showMessage(QStringLiteral("Neues Etikett aus dem Standardetikett."));
    return true;
}

bool DesignerWindow::save()
{
    if (m_path.isEmpty()) {
        saveAsDialog();
        // The dialog returns nothing, so success is read from the state: saveAs sets the path and
        // marks the document saved only after writing. A cancelled dialog leaves the path empty.
        return !m_path.isEmpty() && !m_document.isModified();
    }
    return saveAs(m_path);
}

// Works in a fixed order: back up, replace, then take over the path. Each step runs only if the
// one before succeeded.
bool DesignerWindow::saveAs(const QString& path)
{
    const QString text = m_document.text();
    QString failure;
    // The version before is kept beside it, as the template is: written
    // beside, synced and renamed into place.
    if (QFileInfo(path).isFile()) {
        // The suffix goes after the full name, Label.RPT giving Label.RPT.bak. A first save has no
        // earlier file and skips the copy.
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
    // If the backup failed, the old template is not touched at all.
    if (failure.isEmpty() && !files::replaceFile(path, text.toUtf8(), files::Durability::PowerCut, &reason))
        failure = files::systemErrorText(reason);
    // The path and the modified state stay as they were, so a later save or close still knows
    // about the changes.
    if (!failure.isEmpty()) {
        ui::MessageBox::information(
            this, kProgram,
            QStringLiteral("%1 wurde nicht gespeichert: %2.").arg(QDir::toNativeSeparators(path), failure));
        return false;
    }
    m_path = path;
    m_document.markSaved();
    // Needed beside the signal of the document: saving an unmodified label under a new name
    // changes only the path.
    updateTitle();
    statusBar()->showMessage(QStringLiteral("%1 gespeichert.").arg(QDir::toNativeSeparators(path)), 8000);
    return true;
}

void DesignerWindow::openDialog()
{
    // Asked before the dialog opens, so the present label is settled before a new file is picked.
    if (!maybeSave())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Etikettenvorlage öffnen"),
                                     m_path.isEmpty() ? m_station : QFileInfo(m_path).absolutePath(),
                                     QStringLiteral("Etikettenvorlagen (*.RPT *.rpt);;Alle Dateien (*)"));
    // An empty path means the dialog was cancelled. The result of openFile can be dropped, as it
    // reports its own errors.
    if (!path.isEmpty())
        openFile(path);
}

// An unnamed label is offered as Label.RPT in the station's directory; otherwise the present file
// is proposed.
void DesignerWindow::saveAsDialog()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Etikettenvorlage speichern unter"),
                                     m_path.isEmpty() ? QDir(m_station).filePath(QStringLiteral("Label.RPT")) : m_path,
                                     QStringLiteral("Etikettenvorlagen (*.RPT *.rpt);;Alle Dateien (*)"));
    if (!path.isEmpty())
        saveAs(path);
}

// Returns an empty string if the user cancels.
QString DesignerWindow::askPdfPath()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Kein Drucker: Testdruck als PDF speichern"),
                                        QDir::home().filePath(QStringLiteral("Testdruck.pdf")),
                                        QStringLiteral("PDF-Dateien (*.pdf)"));
}

TestPrint::Result DesignerWindow::testPrint()
{
    // Prints the text as it stands in the window, unsaved edits included, with the data of the
    // latest preview lookup.
    return TestPrint::print(m_document.text(), m_previewData.variables, m_previewData.record, m_station, m_askPdfPath);
}

TestPrint::Result DesignerWindow::calibrationPrint()
{
    const TemplateState& s = m_document.state();
    // Takes only size and offset from the present label, not its elements, so no variables or
    // record are needed.
    return TestPrint::print(TestPrint::calibrationText(s.page.width, s.page.height, s.page.offsetX, s.page.offsetY), {},
                            {}, m_station, m_askPdfPath);
}

void DesignerWindow::showPrintResult(const TestPrint::Result& result)
{
    QString text = result.message;
    // Problems are added to the print's own message in one line, as in " Hinweis: a; b".
    if (!result.problems.isEmpty())
        text += QStringLiteral(" Hinweis: ") + result.problems.join(QStringLiteral("; "));
    statusBar()->showMessage(text);
}

} // namespace designer
