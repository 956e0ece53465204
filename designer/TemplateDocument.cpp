/*
 * Holds a template as a list of statements with the comments above them, so that it can be edited
 * and written back without losing its layout. parse() splits a text into such a TemplateState and
 * text() joins it again, reusing the original line of each statement whose meaning is unchanged.
 * TemplateDocument changes its state through restore(), which announces it, except when setText()
 * loads a new text and starts a new undo history. Each undo step keeps the whole state before and
 * after.
 */
#include "designer/TemplateDocument.h"

#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"
#include "station/StationDirectory.h"

#include <QFile>
#include <QUndoCommand>

#include <algorithm>

namespace designer {

using report::LabelElement;

// ---------------------------------------------------------------- state

int TemplateState::elementCount() const
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const TemplateEntry& e) { return e.kind == TemplateEntry::Kind::Element; }));
}

// Element numbers skip the label and offset lines: with the entries label, offset, element,
// element, element 1 is entry 3. An unknown number gives -1.
int TemplateState::entryOf(int element) const
{
    int n = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).kind == TemplateEntry::Kind::Element && ++n == element)
            return i;
    }
    return -1;
}

// The number has to exist: the -1 that entryOf() gives for an unknown one is not caught here or in
// the overload below.
const LabelElement& TemplateState::element(int index) const { return entries.at(entryOf(index)).element; }

LabelElement& TemplateState::element(int index) { return entries[entryOf(index)].element; }

QList<LabelElement> TemplateState::elements() const
{
    QList<LabelElement> all;
    for (const TemplateEntry& e : entries) {
        if (e.kind == TemplateEntry::Kind::Element)
            all.append(e.element);
    }
    return all;
}

// Returns the number of the new element, the highest one as it stands last in drawing order.
int TemplateState::append(const LabelElement& element)
{
    TemplateEntry entry;
    entry.element = element;
    entries.append(entry);
    return elementCount() - 1;
}

void TemplateState::removeElements(QList<int> indices)
{
    // Going from the highest number down keeps the lower ones valid while entries disappear: {1,
    // 3, 1} is worked off as 3, then 1. A number listed twice would otherwise remove a second
    // element that moved into its place.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int index : indices) {
        const int at = entryOf(index);
        if (at < 0)
            continue;
        // The comments of a removed element go to the statement after it,
        // or to the end of the file, rather than vanish.
        const QStringList comments = entries.at(at).comments;
        entries.removeAt(at);
        // The inherited comments go in front of the next statement's own. Removing neighbours from
        // the back therefore keeps all their comments in file order.
        if (at < entries.size())
            entries[at].comments = comments + entries.at(at).comments;
        else
            trailing = comments + trailing;
    }
}

void TemplateState::swapElements(int a, int b)
{
    const int ea = entryOf(a);
    const int eb = entryOf(b);
    if (ea < 0 || eb < 0 || ea == eb)
        return;
    // Whole entries change places, so comments and original spelling move with their element, and
    // label or offset lines in between stay where they are.
    entries.swapItemsAt(ea, eb);
}

void TemplateState::setOffset(report::Millimetres x, report::Millimetres y)
{
    page.offsetX = x;
    page.offsetY = y;
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [](const TemplateEntry& e) { return e.kind == TemplateEntry::Kind::Offset; });
    if (present)
        return;
    // The offset line appears when the offset is first set, after the label line.
    TemplateEntry entry;
    entry.kind = TemplateEntry::Kind::Offset;
    auto label = std::find_if(entries.begin(), entries.end(),
                              [](const TemplateEntry& e) { return e.kind == TemplateEntry::Kind::Label; });
    // With the label as entry 0 the new line becomes entry 1; without a label entry it goes to the
    // front. It has no source, so text() writes it from the page values.
    entries.insert(label == entries.end() ? 0 : int(label - entries.begin()) + 1, entry);
}

report::LabelTemplate TemplateState::labelTemplate() const
{
    report::LabelTemplate t = page;
    t.elements = elements();
    return t;
}

QString TemplateState::text() const
{
    using report::TemplateWriter;
    QStringList lines;
    for (const TemplateEntry& e : entries) {
        lines += e.comments;
        QString meaning;
        switch (e.kind) {
        case TemplateEntry::Kind::Label: meaning = TemplateWriter::labelLine(page); break;
        case TemplateEntry::Kind::Offset: meaning = TemplateWriter::offsetLine(page); break;
        case TemplateEntry::Kind::Element: meaning = TemplateWriter::elementLine(e.element); break;
        }
        // A statement nobody changed keeps its own spelling.
        lines += (!e.source.isEmpty() && meaning == e.sourceMeaning) ? e.source : meaning;
    }
    lines += trailing;
    // The text ends with one line break, the one parse() takes off again.
    return lines.join(u'\n') + u'\n';
}

// ---------------------------------------------------------------- undo

class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(TemplateDocument* document, const QString& name, TemplateState before, TemplateState after,
                    int mergeKey)
        : QUndoCommand(name), m_document(document), m_before(std::move(before)), m_after(std::move(after)),
          m_mergeKey(mergeKey)
    {}
    // Both directions go through restore(), so an undo reaches the listeners in the same way as an
    // edit.
    void undo() override { m_document->restore(m_before); }
    void redo() override { m_document->restore(m_after); }
    // QUndoStack does not try to merge commands with the id -1, so key 0 makes a step that stands
    // alone.
    int id() const override { return m_mergeKey == 0 ? -1 : m_mergeKey; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const SnapshotCommand*>(other);
        if (next->m_mergeKey != m_mergeKey || next->text() != text())
            return false;
        // Keeps the first state before and takes the newest after: a move from A to B followed by
        // one from B to C becomes a single step from A to C.
        m_after = next->m_after;
        return true;
    }

private:
    TemplateDocument* m_document;
    TemplateState m_before;
    TemplateState m_after;
    int m_mergeKey;
};

// ---------------------------------------------------------------- document

TemplateDocument::TemplateDocument(QObject* parent) : QObject(parent)
{
    const auto initial = parse(defaultText(), nullptr);
    // If the default text does not parse, the document starts with an empty state.
    if (initial)
        m_state = *initial;
    // The stack reports clean, the signal reports modified, hence the negation.
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) { emit modifiedChanged(!clean); });
}

QString TemplateDocument::defaultText()
{
    QFile file(station::StationDirectory::builtInTemplate());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("label width=100 height=150\n");
    return QString::fromUtf8(file.readAll());
}

std::optional<TemplateState> TemplateDocument::parse(const QString& text, QList<report::TemplateFinding>* errors)
{
    using report::TemplateWriter;
    const report::TemplateReading reading = report::TemplateParser::read(text);
    // Findings are handed out even when the text is valid; a caller without interest in them
    // passes nullptr.
    if (errors)
        *errors = reading.findings;
    if (!reading.valid())
        return std::nullopt;
    const report::LabelTemplate& parsed = reading.label;
    TemplateState state;
    state.page = parsed;
    state.page.elements.clear(); // they are in the entries, with their comments

    QStringList lines = text.split(u'\n');
    // Splitting "a\n" gives "a" and an empty text. The empty one is no blank line of the file and
    // would add a line on each round trip.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break
    QStringList pending;
    int element = 0;
    auto statement = reading.statements.begin();
    for (int number = 1; number <= lines.size(); ++number) {
        QString line = lines.at(number - 1);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Statements carry line numbers counted from 1 and are met in file order, so one iterator
        // running along with the lines is enough.
        if (statement == reading.statements.end() || statement->line != number) {
            pending.append(line); // a comment or a blank line
            continue;
        }
        TemplateEntry entry;
        entry.comments = pending;
        pending.clear();
        entry.source = line;
        switch (statement->kind) {
        case report::TemplateStatement::Kind::Label:
            entry.kind = TemplateEntry::Kind::Label;
            entry.sourceMeaning = TemplateWriter::labelLine(parsed);
            break;
        case report::TemplateStatement::Kind::Offset:
            entry.kind = TemplateEntry::Kind::Offset;
            entry.sourceMeaning = TemplateWriter::offsetLine(parsed);
            break;
        case report::TemplateStatement::Kind::Element:
            entry.kind = TemplateEntry::Kind::Element;
            // The reading lists elements apart from statements, so a counter pairs the first
            // element statement with elements[0], the second with elements[1].
            entry.element = parsed.elements.at(element++);
            entry.sourceMeaning = TemplateWriter::elementLine(entry.element);
            break;
        }
        state.entries.append(entry);
        ++statement;
    }
    // Lines after the last statement have no entry to belong to and are kept for the end of the
    // file.
    state.trailing = pending;
    return state;
}

bool TemplateDocument::setText(const QString& text, QList<report::TemplateFinding>* errors)
{
    auto state = parse(text, errors);
    // A text that does not parse leaves the state and the undo history as they were.
    if (!state)
        return false;
    m_state = *state;
    m_undo.clear();
    m_undo.setClean();
    emit changed();
    return true;
}

bool TemplateDocument::apply(const QString& actionName, const std::function<void(TemplateState&)>& change, int mergeKey)
{
    TemplateState after = m_state;
    change(after);
    // Comparing the written texts keeps a change without effect from becoming an undo step.
    if (after.text() == m_state.text())
        return false;
    // push() calls redo() at once, and that is what puts the new state into m_state and emits
    // changed().
    m_undo.push(new SnapshotCommand(this, actionName, m_state, after, mergeKey));
    return true;
}

// Shows a state without an undo step, as during a drag. The caller keeps the state from before and
// hands it to commitPreview() at the end.
void TemplateDocument::preview(const TemplateState& state) { restore(state); }

void TemplateDocument::commitPreview(const QString& actionName, const TemplateState& before)
{
    if (before.text() == m_state.text())
        return;
    // The current state is already the result, so the redo() inside push() sets it once more; what
    // the step adds is the way back to before.
    m_undo.push(new SnapshotCommand(this, actionName, before, m_state, 0));
}

void TemplateDocument::restore(const TemplateState& state)
{
    m_state = state;
    emit changed();
}

} // namespace designer
