#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QListWidget;
class QPlainTextEdit;

namespace designer {

// "Inhalt bearbeiten": the content of a text or barcode in an editor of its
// own, opened by a double-click on the element. The format keeps no line
// breaks: a wrapping text is edited on several lines that the editor wraps,
// any other on one; Enter confirms. The fields list inserts a placeholder
// at the cursor (double-click or "Einfügen").
class TextEditor : public QDialog {
    Q_OBJECT
public:
    // fields: placeholder and what it stands for, as in the list "Felder".
    TextEditor(const QString& title, const QString& content, bool wraps, const QList<QPair<QString, QString>>& fields,
               QWidget* parent);

    QString content() const; // without line breaks
    QPlainTextEdit* edit() const { return m_edit; }
    QListWidget* fields() const { return m_fields; }
    void insertField(const QString& placeholder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_edit;
    QListWidget* m_fields;
};

} // namespace designer
