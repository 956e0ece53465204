/*
 * Turns editing commands on a label template into calls of TemplateDocument::apply, each handing
 * over a step name and a function that alters the TemplateState. Elements are known by their index
 * in drawing order alone, so commands that add, remove or reorder them set the selection anew
 * afterwards; it must come after apply, since setSelection measures the numbers against the
 * document's present count. The handler of the document's changed signal trims the selection when
 * elements vanish. Page values are first tried on a copy of the page and checked there, while
 * setProperty checks inside the step and puts the state back on a refusal.
 */
#include "designer/LabelEditor.h"

#include "report/LabelFields.h"
#include "report/LabelFormat.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace designer {

using report::LabelElement;

LabelEditor::LabelEditor(TemplateDocument* document, QObject* parent) : QObject(parent), m_document(document)
{
    // Undo and redo may take elements away: the selection keeps what is left.
    connect(document, &TemplateDocument::changed, this, [this] {
        // Numbers past the end are dropped and the rest keep their order, so the selection stays
        // sorted. A number that still fits is kept even if it now means another element, which is
        // why the commands that remove elements clear the selection themselves.
        const int count = m_document->state().elementCount();
        QList<int> kept;
        for (int i : m_selection) {
            if (i < count)
                kept.append(i);
        }
        if (kept != m_selection) {
            m_selection = kept;
            emit selectionChanged();
        }
    });
}

// Numbers out of range and duplicates are dropped without complaint: with five elements {3, 1, 3,
// 9} becomes {1, 3}. The signal is sent only when the cleaned list differs from the present one.
void LabelEditor::setSelection(QList<int> selection)
{
    const int count = m_document->state().elementCount();
    selection.erase(std::remove_if(selection.begin(), selection.end(), [&](int i) { return i < 0 || i >= count; }),
                    selection.end());
    // std::unique removes only equal neighbours, so the sort has to come first. raise and lower
    // also rely on the order: they take first() and last() as the lowest and highest number.
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void LabelEditor::selectAll()
{
    QList<int> all;
    for (int i = 0; i < m_document->state().elementCount(); ++i)
        all.append(i);
    setSelection(all);
}

int LabelEditor::add(ElementKind kind, QPointF at)
{
    int index = -1;
    m_document->apply(kindName(kind) + QStringLiteral(" einfügen"),
                      [&](TemplateState& s) { index = s.append(newElement(kind, at)); });
    // The new element's number is valid only once the document holds it; set earlier, it would be
    // dropped as out of range.
    setSelection({index});
    return index;
}

// The element gets its content before the step is named, so that the undo text can show the
// placeholder. A placeholder that LabelFields::check refuses gives -1 and leaves document and
// selection as they were.
int LabelEditor::addField(const QString& placeholder, QPointF at)
{
    int index = -1;
    LabelElement element = newElement(ElementKind::Text, at);
    setContent(element, placeholder);
    QString why;
    if (!report::LabelFields::check(placeholder, &why))
        return -1;
    m_document->apply(stepName(QStringLiteral("Feld einfügen"), QList<LabelElement>{element}),
                      [&](TemplateState& s) { index = s.append(element); });
    setSelection({index});
    return index;
}

bool LabelEditor::remove()
{
    if (m_selection.isEmpty())
        return false;
    const QList<int> doomed = m_selection;
    const bool done =
        m_document->apply(named(QStringLiteral("Löschen")), [&](TemplateState& s) { s.removeElements(doomed); });
    // The old numbers must not survive: with element 1 of four removed, 1 would now mean the
    // former element 2.
    setSelection({});
    return done;
}

bool LabelEditor::move(double dx, double dy, bool mergeWithLast)
{
    if (m_selection.isEmpty())
        return false;
    return m_document->apply(
        named(QStringLiteral("Verschieben")),
        [&](TemplateState& s) {
            for (int i : m_selection)
                moveBy(s.element(i), dx, dy);
        },
        mergeWithLast ? 1 : 0);
}

QString LabelEditor::alignName(Align how)
{
    switch (how) {
    case Align::Left: return QStringLiteral("Links ausrichten");
    case Align::Centre: return QStringLiteral("Horizontal zentrieren");
    case Align::Right: return QStringLiteral("Rechts ausrichten");
    case Align::Top: return QStringLiteral("Oben ausrichten");
    case Align::Middle: return QStringLiteral("Vertikal zentrieren");
    case Align::Bottom: return QStringLiteral("Unten ausrichten");
    }
    return {};
}

// The target box is worked out before anything moves, so that no element is measured against one
// already shifted. Centring elements at 10 to 20 mm and 30 to 60 mm gives a box from 10 to 60 with
// its centre at 35: the first moves by +20, the second by -10.
bool LabelEditor::align(Align how)
{
    if (m_selection.isEmpty())
        return false;
    const TemplateState& state = m_document->state();
    // Several elements line up on the box around them all; one element on
    // the label.
    QRectF target;
    if (m_selection.size() == 1) {
        // The label itself starts at 0, 0 here; the printer offset plays no part in aligning,
        // unlike in outsideLabel and moveInside.
        target = QRectF(0, 0, state.page.width.value(), state.page.height.value());
    } else {
        for (int i : m_selection)
            target = target.isNull() ? boundsMm(state.element(i)) : target.united(boundsMm(state.element(i)));
    }
    return m_document->apply(named(alignName(how)), [&](TemplateState& s) {
        for (int i : m_selection) {
            const QRectF r = boundsMm(s.element(i));
            double dx = 0, dy = 0;
            switch (how) {
            case Align::Left: dx = target.left() - r.left(); break;
            case Align::Centre: dx = target.center().x() - r.center().x(); break;
            case Align::Right: dx = target.right() - r.right(); break;
            case Align::Top: dy = target.top() - r.top(); break;
            case Align::Middle: dy = target.center().y() - r.center().y(); break;
            case Align::Bottom: dy = target.bottom() - r.bottom(); break;
            }
            moveBy(s.element(i), dx, dy);
        }
    });
}

// The selection rises as a whole or not at all: if its highest element is already on top, nothing
// moves, and the gaps between the chosen elements are kept.
bool LabelEditor::raise()
{
    const int count = m_document->state().elementCount();
    if (m_selection.isEmpty() || m_selection.last() >= count - 1)
        return false;
    const QList<int> moved = m_selection;
    const bool done = m_document->apply(named(QStringLiteral("Nach vorne")), [&](TemplateState& s) {
        // Highest first, so that no chosen element is swapped with another chosen one. With 1 and
        // 2 of four elements, 2 goes to 3 and then 1 to 2; the other way round, element 1 would be
        // carried to 3 and element 2 would sink to 1.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            s.swapElements(*it, *it + 1);
    });
    QList<int> next;
    for (int i : moved)
        next.append(i + 1);
    setSelection(next);
    return done;
}

// The mirror of raise: refused when the lowest chosen element is already at the bottom, and worked
// through lowest first, so that each swap partner is an element outside the selection.
bool LabelEditor::lower()
{
    if (m_selection.isEmpty() || m_selection.first() <= 0)
        return false;
    const QList<int> moved = m_selection;
    const bool done = m_document->apply(named(QStringLiteral("Nach hinten")), [&](TemplateState& s) {
        for (int i : moved)
            s.swapElements(i, i - 1);
    });
    QList<int> next;
    for (int i : moved)
        next.append(i - 1);
    setSelection(next);
    return done;
}

QString LabelEditor::linesOf(const QList<LabelElement>& elements)
{
    QStringList lines;
    for (const LabelElement& e : elements)
        lines.append(report::TemplateWriter::elementLine(e));
    return lines.join(u'\n') + u'\n';
}

// Text that cannot be read as elements gives an empty list, which paste takes as nothing to
// insert.
QList<LabelElement> LabelEditor::elementsOf(const QString& lines)
{
    return report::TemplateParser::readElements(lines).value_or(QList<LabelElement>());
}

// The lines follow the sorted selection, that is the drawing order, so pasted elements lie over
// one another as the copied ones did.
bool LabelEditor::copy() const
{
    if (m_selection.isEmpty())
        return false;
    QList<LabelElement> chosen;
    for (int i : m_selection)
        chosen.append(m_document->state().element(i));
    QGuiApplication::clipboard()->setText(linesOf(chosen));
    return true;
}

bool LabelEditor::cut()
{
    if (!copy())
        return false;
    const QList<int> doomed = m_selection;
    const bool done =
        m_document->apply(named(QStringLiteral("Ausschneiden")), [&](TemplateState& s) { s.removeElements(doomed); });
    setSelection({});
    return done;
}

bool LabelEditor::paste()
{
    const QList<LabelElement> pasted = elementsOf(QGuiApplication::clipboard()->text());
    if (pasted.isEmpty())
        return false;
    QList<int> added;
    const bool done = m_document->apply(stepName(QStringLiteral("Einfügen"), pasted), [&](TemplateState& s) {
        for (LabelElement e : pasted) {
            // A little down and to the right, so the copy is seen.
            moveBy(e, 2, 2);
            // Each element is appended, so pasted ones are drawn after those already there. Their
            // numbers are collected to become the new selection.
            added.append(s.append(e));
        }
    });
    setSelection(added);
    return done;
}

// A value has to pass twice: the property's own setter, then the check of the whole changed
// element against the label. The reason for a refusal goes to why, which is emptied on success;
// without exactly one element selected the method returns before touching it.
bool LabelEditor::setProperty(const ElementProperty& property, const QVariant& value, QString* why)
{
    const int index = single();
    if (index < 0)
        return false;
    QString refusal;
    const bool done = m_document->apply(named(property.action), [&](TemplateState& s) {
        refusal = property.set(s.element(index), value);
        if (refusal.isEmpty())
            refusal = report::checkAgainstLabel(s.page, s.element(index));
        // The setter may already have changed the element when the label check refuses it, so the
        // step's state is set back to the document's own.
        if (!refusal.isEmpty())
            s = m_document->state();
    });
    if (why)
        *why = refusal;
    return done;
}

bool LabelEditor::changeContent(const QString& content)
{
    const int index = single();
    if (index < 0 || !hasContent(m_document->state().element(index)))
        return false;
    return m_document->apply(named(QStringLiteral("Inhalt ändern")),
                             [&](TemplateState& s) { designer::setContent(s.element(index), content); });
}

// The placeholder goes to the end of the present content. Elements without content are refused
// before a step is begun.
bool LabelEditor::insertPlaceholder(const QString& placeholder)
{
    const int index = single();
    if (index < 0 || !hasContent(m_document->state().element(index)))
        return false;
    return m_document->apply(named(QStringLiteral("Platzhalter einfügen")), [&](TemplateState& s) {
        LabelElement& e = s.element(index);
        setContent(e, contentOf(e) + placeholder);
    });
}

namespace {

// Sets keywords of the label or offset line by their table, each rounded
// and checked as the parser reads it; false when one is refused.
bool assignAll(const report::StatementFormat<report::LabelTemplate>& format, report::LabelTemplate& page,
               const QList<QPair<QString, QVariant>>& values)
{
    // Stops at the first unknown keyword or refused value and leaves the earlier ones assigned, so
    // callers pass a copy of the page and discard it on false.
    for (const auto& [name, value] : values) {
        const auto k = std::find_if(format.keywords.begin(), format.keywords.end(),
                                    [&](const auto& row) { return row.name == name; });
        if (k == format.keywords.end() || !report::assign(format, *k, page, value).isEmpty())
            return false;
    }
    return true;
}

} // namespace

// Both lengths are tried on a copy, and the offset and every element are checked against that
// copy, before the document is touched. One element that fails the check refuses the whole change.
bool LabelEditor::setLabelSize(double width, double height)
{
    report::LabelTemplate page = m_document->state().page;
    if (!assignAll(report::labelStatement(), page,
                   {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}}))
        return false;
    // Not so small that an element or the offset would reach too far beyond it.
    const QList<LabelElement> elements = m_document->state().elements();
    if (!report::checkOffsetAgainstLabel(page).isEmpty() ||
        std::any_of(elements.begin(), elements.end(),
                    [&](const LabelElement& e) { return !report::checkAgainstLabel(page, e).isEmpty(); }))
        return false;
    return m_document->apply(QStringLiteral("Etikettengröße ändern"), [&](TemplateState& s) {
        // Taken from the copy and not from the arguments, because assign has brought the values
        // into the form that the format keeps.
        s.page.width = page.width;
        s.page.height = page.height;
    });
}

namespace {

// Where the element prints, in millimetres of the label.
QRectF printedBounds(const TemplateState& s, int element)
{
    // The offset is added to the place alone; size stays the same. A shift worked out from these
    // bounds can therefore be applied to the element's own position unchanged.
    return boundsMm(s.element(element)).translated(s.page.offsetX.value(), s.page.offsetY.value());
}

// The least shift along one axis that brings [low, high] into [0, size].
double shiftInto(double low, double high, double size)
{
    // On a label of 50 mm, -1.5 to 8.5 gives +1.5 and 45 to 53 gives -3. Something too long, such
    // as 5 to 60, gives -5: its start goes to 0 and its end sticks out.
    if (low < 0 || high - low > size)
        return -low;
    if (high > size)
        return size - high;
    return 0;
}

// Half of the last decimal, so that rounding in the sum of place, size and offset does not count
// as sticking out: on a 50 mm label a right edge at 50.004 passes, one at 50.01 does not.
constexpr double kEdgeTolerance = 0.005; // the format's lengths have two decimals

} // namespace

// Numbers that the present state does not have are skipped, so callers may pass a list that has
// gone stale. Call it before the change, while the numbers still mean the elements acted on.
QString LabelEditor::stepName(const QString& action, const QList<int>& elements) const
{
    QList<LabelElement> named;
    for (int i : elements)
        if (i >= 0 && i < m_document->state().elementCount())
            named.append(m_document->state().element(i));
    return stepName(action, named);
}

QString LabelEditor::stepName(const QString& action, const QList<LabelElement>& elements)
{
    if (elements.isEmpty())
        return action;
    return action + QStringLiteral(": ") + elementsName(elements);
}

QList<int> LabelEditor::outsideLabel() const
{
    const TemplateState& s = m_document->state();
    const double w = s.page.width.value();
    const double h = s.page.height.value();
    QList<int> out;
    for (int i = 0; i < s.elementCount(); ++i) {
        const QRectF r = printedBounds(s, i);
        if (r.left() < -kEdgeTolerance || r.top() < -kEdgeTolerance || r.right() > w + kEdgeTolerance ||
            r.bottom() > h + kEdgeTolerance)
            out.append(i);
    }
    return out;
}

// Each element is shifted on its own, so distances between them may change. Numbers out of range
// are passed over.
bool LabelEditor::moveInside(const QList<int>& elements)
{
    if (elements.isEmpty())
        return false;
    return m_document->apply(stepName(QStringLiteral("In das Etikett verschieben"), elements), [&](TemplateState& s) {
        const double w = s.page.width.value();
        const double h = s.page.height.value();
        for (int i : elements) {
            if (i < 0 || i >= s.elementCount())
                continue;
            const QRectF r = printedBounds(s, i);
            const double dx = shiftInto(r.left(), r.right(), w);
            const double dy = shiftInto(r.top(), r.bottom(), h);
            if (dx != 0 || dy != 0)
                moveBy(s.element(i), roundMm(dx), roundMm(dy));
        }
    });
}

// As in setLabelSize, the values are assigned to a copy and checked against the label first; a
// refusal of either one leaves both offsets as they were.
bool LabelEditor::setOffset(double x, double y)
{
    report::LabelTemplate page = m_document->state().page;
    if (!assignAll(report::offsetStatement(), page, {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}) ||
        !report::checkOffsetAgainstLabel(page).isEmpty())
        return false;
    return m_document->apply(QStringLiteral("Druckerversatz ändern"),
                             [&](TemplateState& s) { s.setOffset(page.offsetX, page.offsetY); });
}

} // namespace designer

namespace designer {

// The keyword's row in the format's table supplies the check, the getter and setter and the undo
// text, so a keyword needs no code of its own here. An unknown keyword or a refused value gives
// false.
bool LabelEditor::setLabelValue(const QString& keyword, const QVariant& value)
{
    const auto& format = report::labelStatement();
    const auto k = std::find_if(format.keywords.begin(), format.keywords.end(),
                                [&](const auto& row) { return row.name == keyword; });
    if (k == format.keywords.end())
        return false;
    report::LabelTemplate page = m_document->state().page;
    if (!report::assign(format, *k, page, value).isEmpty())
        return false;
    // Compared after assign, so in the form the format keeps. Asking for the value already set
    // counts as success and adds no undo step.
    if (k->get(page) == k->get(m_document->state().page))
        return true;
    return m_document->apply(k->action, [&](TemplateState& s) { k->put(s.page, k->get(page)); });
}

} // namespace designer
