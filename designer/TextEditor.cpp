/*
 * A dialog for editing an element's content, with a list of fields whose placeholders can be
 * inserted at the cursor. A double click or the insert button sends the placeholder to
 * insertField; Enter in the edit is caught by eventFilter and accepts the dialog. The caller reads
 * the result through content, which makes it a single line.
 */
#include "designer/TextEditor.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace designer {

TextEditor::TextEditor(const QString& title, const QString& content, bool wraps,
                       const QList<QPair<QString, QString>>& fields, QWidget* parent)
    : QDialog(parent), m_edit(new QPlainTextEdit(this)), m_fields(new QListWidget(this))
{
    setObjectName(QStringLiteral("textEditor"));
    setWindowTitle(title);
    m_edit->setAccessibleName(QStringLiteral("Inhalt"));
    m_edit->setPlainText(content);
    // Tab moves on to the next control instead of putting a tab character into the content.
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const QFontMetrics fm(m_edit->font());
    const int lines = wraps ? 5 : 1;
    // Room for the text lines plus document margin and frame on both sides, and 4 pixels to spare:
    // with a line spacing of 16, margin 4 and frame 1, five lines take 94 pixels and one takes 30.
    m_edit->setFixedHeight(lines * fm.lineSpacing() + 2 * int(m_edit->document()->documentMargin()) +
                           2 * m_edit->frameWidth() + 4);
    m_edit->setMinimumWidth(40 * fm.averageCharWidth());
    // The edit would turn Enter into a line break itself, so its key events have to be seen first.
    m_edit->installEventFilter(this);
    QTextCursor end = m_edit->textCursor();
    end.movePosition(QTextCursor::End);
    // textCursor returns a copy; moving it has no effect until it is set back.
    m_edit->setTextCursor(end);

    m_fields->setAccessibleName(QStringLiteral("Felder"));
    for (const auto& [placeholder, meaning] : fields) {
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2").arg(placeholder, meaning), m_fields);
        // The placeholder is kept apart from the visible text, which also holds the meaning and
        // could not be inserted as it is.
        item->setData(Qt::UserRole, placeholder);
    }
    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { insertField(item->data(Qt::UserRole).toString()); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Übernehmen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // The action role keeps the dialog open: such a button triggers neither accepted nor rejected.
    auto* insert = buttons->addButton(QStringLiteral("Feld einfügen"), QDialogButtonBox::ActionRole);
    connect(insert, &QPushButton::clicked, this, [this] {
        // With no current row the button does nothing.
        if (QListWidgetItem* item = m_fields->currentItem())
            insertField(item->data(Qt::UserRole).toString());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Inhalt (Enter übernimmt):"), this));
    layout->addWidget(m_edit);
    layout->addWidget(new QLabel(QStringLiteral("Felder:"), this));
    layout->addWidget(m_fields, 1);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

QString TextEditor::content() const
{
    QString text = m_edit->toPlainText();
    // Enter adds no line break, but pasted text can bring some; "a" and "b" on two lines come back
    // as "a b".
    text.replace(u'\n', u' ');
    return text;
}

void TextEditor::insertField(const QString& placeholder)
{
    // Replaces a selection if there is one; focus then returns to the edit so that typing can go
    // on.
    m_edit->insertPlainText(placeholder);
    m_edit->setFocus();
}

bool TextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and the keypad's Enter are separate keys in Qt. Modifiers are not looked at, so
        // Shift+Enter accepts as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            // True ends the event here, before the edit can insert a line break.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace designer
