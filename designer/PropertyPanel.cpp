/*
 * Builds a form for the single selected element and keeps it in step with the document. A
 * selection change goes to rebuild(), which makes the controls through makeEditor(); a document
 * change goes to refresh(), which rewrites their values, or rebuilds when the element's kind is no
 * longer the one shown. In the other direction a control's signal ends in commit(), which hands
 * the value to the LabelEditor. m_updating keeps values written by refresh() from coming back as
 * edits, and m_shownElement and m_shownKind record what the form was built for.
 */
#include "designer/PropertyPanel.h"

#include "files/Lookup.h"
#include "files/Replace.h"
#include "files/SystemError.h"
#include "report/LabelFormat.h"
#include "report/LabelRenderer.h"
#include "report/ZintBarcode.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace designer {

void nameAfterLabel(QWidget* control, const QString& labelText)
{
    QString name = labelText;
    // Qt reads an ampersand in a label as a mnemonic mark, so it is no part of the name: "&Höhe:"
    // becomes "Höhe". One final colon at most is cut.
    name.remove(u'&');
    if (name.endsWith(u':'))
        name.chop(1);
    control->setAccessibleName(name.trimmed());
}

namespace {

// The weight goes into the list as the item's data, which refresh() looks up; a weight between
// these steps, such as 450, matches no row. The names are UTF-8 bytes and need fromUtf8() before
// they are shown.
const struct {
    int weight;
    const char* name;
} kWeights[] = {
    {100, "Dünn (100)"},   {200, "Extraleicht (200)"}, {300, "Leicht (300)"},
    {400, "Normal (400)"}, {500, "Mittel (500)"},      {600, "Halbfett (600)"},
    {700, "Fett (700)"},   {800, "Extrafett (800)"},   {900, "Schwarz (900)"},
};

} // namespace

// The editor is kept as a plain pointer and not owned, so it has to outlive the panel's use of it.
PropertyPanel::PropertyPanel(LabelEditor* editor, QString workingDirectory, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_dir(std::move(workingDirectory)), m_heading(new QLabel(this)),
      m_form(new QWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    layout->addWidget(m_form);
    layout->addStretch(1);
    connect(editor, &LabelEditor::selectionChanged, this, &PropertyPanel::rebuild);
    connect(editor->document(), &TemplateDocument::changed, this, &PropertyPanel::refresh);
    // m_layout is still null here, so this first call builds the form in full, even when nothing
    // is selected and the index equals the initial -1.
    rebuild();
}

// For a picture file this is the box around the line and its button, not the line itself. The
// pointer is good until the next rebuild() deletes the controls.
QWidget* PropertyPanel::editorFor(const QString& key) const
{
    for (const auto& [property, widget] : m_editors) {
        if (property.key == key)
            return widget;
    }
    return nullptr;
}

void PropertyPanel::commit(const ElementProperty& property, const QVariant& value)
{
    // Two kinds of signal are dropped: those set off while refresh() or rebuild() is changing the
    // controls, and those of a control whose element is no longer the single selection. The second
    // kind could otherwise write one element's value into another.
    if (m_updating || m_editor->single() != m_shownElement)
        return;
    QString why;
    // The returned bool is not looked at, since false can also mean that the value was the same; a
    // text in why is what marks a refusal.
    m_editor->setProperty(property, value, &why);
    if (!why.isEmpty()) {
        emit message(QStringLiteral("Nicht übernommen: %1").arg(why));
        // The document did not change, so the control still shows the refused value until the
        // stored one is written back.
        refresh();
    }
}

void PropertyPanel::chooseImage(const ElementProperty& property)
{
    // A chooser set through setImageChooser() takes the place of the dialog. Both report a
    // cancelled choice as an empty text.
    const QString file = m_chooseImage
                             ? m_chooseImage()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Bilddatei wählen"), m_dir,
                                                            QStringLiteral("Bilder (*.bmp *.png *.jpg *.jpeg)"));
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // Canonical paths make a link to the working directory count as the directory itself. Only the
    // picture's immediate folder is compared, so one in a subfolder is offered for copying too. A
    // picture already in place is named without its path.
    if (QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(m_dir).canonicalFilePath()) {
        commit(property, info.fileName());
        return;
    }

    // The renderer finds a picture without regard to case: a file of that
    // name already there is the one replaced.
    const QString target = files::findInDirectory(m_dir, info.fileName());
    // The name comes from the target, not from the picked file, so that the element carries the
    // spelling of the file that is replaced.
    const QString name = QFileInfo(target).fileName();
    const bool replaces = QFileInfo(target).isFile();
    QString question = QStringLiteral("Das Bild %1 liegt nicht im Arbeitsverzeichnis %2. Die Station druckt nur "
                                      "Bilder aus dem Arbeitsverzeichnis.\n\nEine Kopie als %3 dort ablegen?")
                           .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(m_dir), name);
    if (replaces)
        question += QStringLiteral("\n\nDie vorhandene Datei %1 wird dabei ersetzt.").arg(name);
    // Enter alone must not overwrite a picture: No is the default button when a file would be
    // replaced, Yes when the name is new.
    const auto answer =
        ui::MessageBox::ask(this, QStringLiteral("Etikettendesigner"), question, QMessageBox::Yes | QMessageBox::No,
                            replaces ? QMessageBox::No : QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;

    // Copied beside the target and renamed over it in one step, so that a
    // failed copy leaves an old picture of that name as it was.
    QString failure;
    int reason = 0;
    bool reading = false;
    // After a failure, reading tells the two sides apart: an error on the source is shown as it
    // is, one on the target is put into a sentence with the target's name.
    if (!files::copyFile(file, target, files::Durability::PowerCut, &reason, &reading))
        failure =
            reading ? files::systemErrorText(reason)
                    : QStringLiteral("%1 lässt sich dort nicht anlegen: %2").arg(name, files::systemErrorText(reason));
    if (!failure.isEmpty()) {
        ui::MessageBox::information(this, QStringLiteral("Etikettendesigner"),
                                    QStringLiteral("Das Bild %1 wurde nicht in das Arbeitsverzeichnis kopiert: %2.")
                                        .arg(QDir::toNativeSeparators(file), failure));
        return;
    }
    // The element is changed only after the copy has succeeded, so a refused or failed copy leaves
    // it with its old picture.
    commit(property, name);
    emit message(QStringLiteral("%1 in das Arbeitsverzeichnis kopiert.").arg(name));
}

// Returns a control without parent or value: rebuild() places it in the form and refresh() fills
// it. The signals are already connected by then, which is why refresh() has to set m_updating.
// Each handler captures its own copy of property, because the reference is good only during this
// call while the control lives on.
QWidget* PropertyPanel::makeEditor(const ElementProperty& property)
{
    // A list of fixed values; the one picked is committed.
    auto choice = [this, &property](const QList<QPair<QString, int>>& items) {
        auto* combo = new QComboBox;
        for (const auto& [text, value] : items)
            combo->addItem(text, value);
        // activated comes only from a choice by the user, not from the setCurrentIndex() in
        // refresh().
        connect(combo, &QComboBox::activated, this,
                [this, property, combo](int index) { commit(property, combo->itemData(index)); });
        return combo;
    };
    switch (property.type) {
    case report::ValueType::Length:
    case report::ValueType::PositiveLength:
    case report::ValueType::PointSize: {
        // The format's precision and range; lengths within a metre on the screen.
        const report::NumberRange range = *report::numberRange(property.type);
        auto* spin = new QDoubleSpinBox;
        // Without keyboard tracking a typed 12.5 is committed once, on Enter or when the focus
        // leaves, and not as 1, 12 and 12.5 with an undo step each.
        spin->setKeyboardTracking(false);
        spin->setDecimals(range.decimals);
        // The limits can only narrow the format's range: a least value of 0 stays 0, while a most
        // value of 5000 would become 1000.
        spin->setRange(std::max(range.least, -1000.0), std::min(range.most, 1000.0));
        spin->setSingleStep(property.type == report::ValueType::PointSize ? 1 : 0.5);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, property](double v) { commit(property, v); });
        return spin;
    }
    case report::ValueType::Weight: {
        QList<QPair<QString, int>> weights;
        for (const auto& w : kWeights)
            weights.append({QString::fromUtf8(w.name), w.weight});
        return choice(weights);
    }
    case report::ValueType::Flag: {
        // The box carries its label as its own text, so rebuild() gives it a row without a
        // separate label.
        auto* box = new QCheckBox(property.label);
        connect(box, &QCheckBox::toggled, this, [this, property](bool on) { commit(property, on); });
        return box;
    }
    case report::ValueType::Align:
        return choice({{QStringLiteral("Links"), int(report::TextAlign::Left)},
                       {QStringLiteral("Zentriert"), int(report::TextAlign::Centre)},
                       {QStringLiteral("Rechts"), int(report::TextAlign::Right)}});
    case report::ValueType::Font: {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        // A typed family is used without being added to the list, so a font that is not installed
        // here can be named as well.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(QFontDatabase::families());
        connect(combo, &QComboBox::textActivated, this, [this, property](const QString& t) { commit(property, t); });
        // textActivated covers a pick from the list; this covers a name that was typed and then
        // left with Tab or a click elsewhere.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                [this, property, combo] { commit(property, combo->currentText()); });
        return combo;
    }
    case report::ValueType::Fit:
        return choice({{QStringLiteral("Abschneiden"), int(report::TextFit::Cut)},
                       {QStringLiteral("Verkleinern"), int(report::TextFit::Shrink)},
                       {QStringLiteral("Umbrechen"), int(report::TextFit::Wrap)}});
    case report::ValueType::Resolution: {
        const report::NumberRange range = *report::numberRange(property.type);
        auto* spin = new QSpinBox;
        spin->setKeyboardTracking(false);
        spin->setRange(int(range.least), int(range.most));
        connect(spin, &QSpinBox::valueChanged, this, [this, property](int v) { commit(property, v); });
        return spin;
    }
    case report::ValueType::Output:
        return choice({{QStringLiteral("Automatisch"), int(report::LabelOutputKind::Auto)},
                       {QStringLiteral("PDF"), int(report::LabelOutputKind::Pdf)},
                       {QStringLiteral("ZPL II"), int(report::LabelOutputKind::Zpl)}});
    case report::ValueType::Rotation: {
        QList<QPair<QString, int>> turns;
        for (int degrees : {0, 90, 180, 270})
            turns.append({QStringLiteral("%1°").arg(degrees), degrees});
        return choice(turns);
    }
    case report::ValueType::OptionalLength: {
        const report::NumberRange range = *report::numberRange(property.type);
        auto* spin = new QDoubleSpinBox;
        spin->setKeyboardTracking(false);
        spin->setDecimals(range.decimals);
        // Qt shows the special text at the minimum of the range, so it stands for 0 only while the
        // format's least value is 0.
        spin->setRange(range.least, std::min(range.most, 10.0));
        spin->setSingleStep(0.125);
        // 0: the widest that fits, as the renderer chooses.
        spin->setSpecialValueText(QStringLiteral("so breit wie möglich"));
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, property](double v) { commit(property, v); });
        return spin;
    }
    case report::ValueType::Content: {
        auto* edit = new QLineEdit;
        // editingFinished comes on Enter or when the focus leaves, so a whole text is one change
        // rather than one per letter.
        connect(edit, &QLineEdit::editingFinished, this, [this, property, edit] { commit(property, edit->text()); });
        return edit;
    }
    case report::ValueType::Symbology: {
        QList<QPair<QString, int>> names;
        for (int id : report::ZintBarcode::symbologies())
            names.append({report::ZintBarcode::symbologyName(id), id});
        // Pairs compare by their first part, so the list is in order of name, and the id decides
        // only between equal names.
        std::sort(names.begin(), names.end());
        return choice(names);
    }
    case report::ValueType::File: {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit;
        // rebuild() and refresh() find the line inside its box by this object name; all three
        // places have to agree.
        edit->setObjectName(QStringLiteral("file"));
        auto* choose = new QToolButton;
        choose->setText(QStringLiteral("…"));
        choose->setAccessibleName(QStringLiteral("Bilddatei wählen"));
        choose->setToolTip(QStringLiteral("Bilddatei wählen"));
        row->addWidget(edit, 1);
        row->addWidget(choose);
        connect(edit, &QLineEdit::editingFinished, this, [this, property, edit] { commit(property, edit->text()); });
        connect(choose, &QToolButton::clicked, this, [this, property] { chooseImage(property); });
        return box;
    }
    }
    // A type without a case above still gets a widget, so rebuild() can name and place the result
    // without a null check.
    return new QWidget;
}

void PropertyPanel::rebuild()
{
    const int index = m_editor->single();
    const TemplateState& state = m_editor->document()->state();
    const int kind = index >= 0 ? int(kindOf(state.element(index))) : -1;
    if (index == m_shownElement && kind == m_shownKind && m_layout)
        return refresh();
    m_shownElement = index;
    m_shownKind = kind;

    // A control that loses its focus as it goes must not write into the
    // element selected now.
    m_updating = true;
    // Emptied before the controls are deleted, so that the list holds no pointer to a dead widget.
    m_editors.clear();
    // Deleting a layout leaves its widgets alive as children of m_form, so they are deleted
    // separately. Only direct children are listed, since each takes its own children along. The
    // old layout has to be gone before the new one is made, as a widget accepts no second layout.
    delete m_form->layout();
    qDeleteAll(m_form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_updating = false;
    m_layout = new QFormLayout(m_form);
    m_layout->setContentsMargins(0, 0, 0, 0);

    const int count = m_editor->selection().size();
    if (index < 0) {
        m_heading->setText(count == 0 ? QStringLiteral("Kein Element ausgewählt")
                                      : QStringLiteral("%1 Elemente ausgewählt").arg(count));
        return;
    }
    // Elements count from 0 in the code and from 1 on the screen: index 0 is shown as "Element 1".
    m_heading->setText(QStringLiteral("%1 (Element %2)").arg(kindName(ElementKind(kind))).arg(index + 1));
    for (const ElementProperty& property : propertiesOf(state.element(index))) {
        QWidget* control = makeEditor(property);
        nameAfterLabel(control, property.label);
        // The line inside the box takes the focus, so it needs the name as well as the box around
        // it.
        if (auto* edit = control->findChild<QLineEdit*>(QStringLiteral("file")))
            nameAfterLabel(edit, property.label);
        if (property.type == report::ValueType::Flag) {
            m_layout->addRow(control);
        } else {
            auto* label = new QLabel(property.label);
            // With the control as its buddy, a mnemonic in the label moves the focus there.
            label->setBuddy(control);
            m_layout->addRow(label, control);
        }
        m_editors.append({property, control});
    }
    refresh();
}

void PropertyPanel::refresh()
{
    const int index = m_editor->single();
    // The document can report a change while the selection has already moved on. The controls then
    // belong to another element and are left alone.
    if (index < 0 || index != m_shownElement)
        return;
    const TemplateState& state = m_editor->document()->state();
    // An undo, for example, can put an element of another kind under the same number, and the
    // controls no longer fit it. This comes before m_updating is set, because rebuild() clears
    // that flag itself.
    if (int(kindOf(state.element(index))) != m_shownKind)
        return rebuild();
    const report::LabelElement& element = state.element(index);
    m_updating = true;
    for (const auto& [property, control] : m_editors) {
        const QVariant value = property.get(element);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
            spin->setValue(value.toDouble());
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(value.toBool());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (combo->isEditable()) {
                combo->setCurrentText(value.toString());
            } else {
                // A value that is not in the list gives -1, which leaves the list without a choice
                // instead of showing a wrong one.
                const int at = combo->findData(value);
                combo->setCurrentIndex(at);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // setText() moves the cursor to the end, so a line that already shows the value is not
            // touched.
            if (edit->text() != value.toString())
                edit->setText(value.toString());
        } else if (auto* edit = control->findChild<QLineEdit*>(QStringLiteral("file"))) {
            edit->setText(value.toString());
        }
    }
    m_updating = false;
}

} // namespace designer
