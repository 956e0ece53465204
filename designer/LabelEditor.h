#pragma once

#include "designer/ElementModel.h"
#include "designer/TemplateDocument.h"

#include <QList>
#include <QObject>

namespace designer {

// The designer's editing commands on a template and its selection, free of
// widgets: the canvas, the menus and the property panel all come here, and
// every command is one undo step with its German name, and names the
// elements it acts on by what they show (elementsName).
class LabelEditor : public QObject {
    Q_OBJECT
public:
    explicit LabelEditor(TemplateDocument* document, QObject* parent = nullptr);

    TemplateDocument* document() const { return m_document; }

    // Element numbers in drawing order, sorted.
    QList<int> selection() const { return m_selection; }
    void setSelection(QList<int> selection);
    void selectAll();
    // The selected element when exactly one is, else -1.
    int single() const { return m_selection.size() == 1 ? m_selection.first() : -1; }

    enum class Align { Left, Centre, Right, Top, Middle, Bottom };

    // Each returns false when it changed nothing.
    int add(ElementKind kind, QPointF topLeftMm); // "Text einfügen", ...
    int addField(const QString& placeholder, QPointF topLeftMm); // "Feld einfügen"
    bool remove(); // "Löschen"
    bool move(double dxMm, double dyMm, bool mergeWithLast = false); // "Verschieben"
    bool align(Align how); // "Links ausrichten", ...
    bool raise(); // "Nach vorne"
    bool lower(); // "Nach hinten"
    // The selection as template lines on the clipboard (plain text, so that
    // it can also go into a text editor or another designer).
    bool copy() const;
    bool cut(); // "Ausschneiden"
    bool paste(); // "Einfügen"
    bool setProperty(const ElementProperty& property, const QVariant& value, QString* why);
    bool insertPlaceholder(const QString& placeholder); // "Platzhalter einfügen"
    bool changeContent(const QString& content); // "Inhalt ändern", of the one selected text or barcode
    bool setLabelSize(double widthMm, double heightMm); // "Etikettengröße ändern"
    bool setOffset(double xMm, double yMm); // "Druckerversatz ändern"
    // One more keyword of the label line (dpi, output), by its row in the
    // format's table; its undo step is the row's.
    bool setLabelValue(const QString& keyword, const QVariant& value);

    // The elements, by number, that stand partly or wholly outside the
    // label where they are printed (their place plus the printer offset).
    QList<int> outsideLabel() const;
    // Moves each of those elements the least distance that brings it into
    // the label (one wider or higher than the label to its left or top
    // edge); one undo step "In das Etikett verschieben".
    bool moveInside(const QList<int>& elements);

    static QString alignName(Align how);
    // An undo step's name with the elements it acts on (numbers of the
    // present state): "Verschieben: Text „Tour {VTOUR}“", "Links
    // ausrichten: Text „Kunde“ und Linie", "Löschen: 5 Elemente"; the
    // action alone for none.
    QString stepName(const QString& action, const QList<int>& elements) const;
    static QString stepName(const QString& action, const QList<report::LabelElement>& elements);
    // Template lines of elements, and elements from such lines (empty when
    // the text is no template statements).
    static QString linesOf(const QList<report::LabelElement>& elements);
    static QList<report::LabelElement> elementsOf(const QString& lines);

signals:
    void selectionChanged();

private:
    // An undo step's name with the selected elements (stepName).
    QString named(const QString& action) const { return stepName(action, m_selection); }

    TemplateDocument* m_document;
    QList<int> m_selection;
};

} // namespace designer
