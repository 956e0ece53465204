#pragma once

#include "report/LabelTemplate.h"
#include "report/TemplateParser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include <functional>
#include <optional>

namespace designer {

// One statement of a template file with the comment and blank lines that
// stand before it, so that a saved file keeps them where the author put them.
struct TemplateEntry {
    enum class Kind { Label, Offset, Element };
    Kind kind = Kind::Element;
    QStringList comments; // lines before the statement, as written
    QString source; // the statement as read
    QString sourceMeaning; // what source says, in report::TemplateWriter's form
    report::LabelElement element; // Kind::Element only
};

// The whole edited template. Small enough to copy for every undo step.
struct TemplateState {
    // The values of the label and offset lines, whatever keywords they
    // have; its elements stay empty (they are the entries').
    report::LabelTemplate page{report::Millimetres(100), report::Millimetres(150), {}, {}, {}};
    QList<TemplateEntry> entries; // in file order; one Label entry
    QStringList trailing; // comment lines after the last statement

    int elementCount() const;
    // Index in entries of the element with that drawing-order number, -1
    // when there is none.
    int entryOf(int element) const;
    const report::LabelElement& element(int index) const;
    report::LabelElement& element(int index);
    QList<report::LabelElement> elements() const;
    // Appends an element (drawn last) and returns its number.
    int append(const report::LabelElement& element);
    void removeElements(QList<int> indices);
    // Swaps the drawing order of two elements, their comments going along.
    void swapElements(int a, int b);
    // Sets the printer offset, adding its line after the label line when the
    // file has none.
    void setOffset(report::Millimetres x, report::Millimetres y);

    report::LabelTemplate labelTemplate() const;
    QString text() const;
};

// The template being edited: reading, writing and every change, each change
// one undo step named for the Edit menu ("Verschieben", "Schriftgröße
// ändern"). The step keeps the whole template before and after.
class TemplateDocument : public QObject {
    Q_OBJECT
public:
    explicit TemplateDocument(QObject* parent = nullptr);

    // Parses text; on failure the document stays as it was and errors holds
    // the parser's findings, every refused line.
    bool setText(const QString& text, QList<report::TemplateFinding>* errors);
    QString text() const { return m_state.text(); }
    const TemplateState& state() const { return m_state; }
    report::LabelTemplate labelTemplate() const { return m_state.labelTemplate(); }

    static std::optional<TemplateState> parse(const QString& text, QList<report::TemplateFinding>* errors);
    // The default label the program ships.
    static QString defaultText();

    // One undo step: change is applied to a copy of the template; nothing is
    // recorded when the text stays the same. Steps with the same non-zero
    // mergeKey that follow each other become one (arrow-key moves).
    bool apply(const QString& actionName, const std::function<void(TemplateState&)>& change, int mergeKey = 0);
    // For drags: shows a template without recording it, then records the
    // whole drag as one step from before.
    void preview(const TemplateState& state);
    void commitPreview(const QString& actionName, const TemplateState& before);

    QUndoStack* undoStack() { return &m_undo; }
    bool isModified() const { return !m_undo.isClean(); }
    void markSaved() { m_undo.setClean(); }
    // A document that does not match its file (the default label offered
    // for a damaged file) counts as changed until it is saved.
    void markUnsaved() { m_undo.resetClean(); }

signals:
    void changed();
    void modifiedChanged(bool modified);

private:
    friend class SnapshotCommand;
    void restore(const TemplateState& state);

    TemplateState m_state;
    QUndoStack m_undo;
};

} // namespace designer
