#pragma once

#include "designer/LabelEditor.h"

#include <QWidget>

class QFormLayout;
class QLabel;

namespace designer {

// Shows and edits every keyword of the selected element, one control per
// keyword, each change one undo step.
class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    PropertyPanel(LabelEditor* editor, QString workingDirectory, QWidget* parent = nullptr);

    // The control that edits the keyword (its accessible name is its
    // label's text), or nullptr.
    QWidget* editorFor(const QString& key) const;

signals:
    void message(const QString& text);

private:
    void rebuild();
    void refresh();
    void commit(const ElementProperty& property, const QVariant& value);
    QWidget* makeEditor(const ElementProperty& property);

    LabelEditor* m_editor;
    QString m_dir;
    QLabel* m_heading;
    QWidget* m_form;
    QFormLayout* m_layout = nullptr;
    int m_shownElement = -1;
    int m_shownKind = -1;
    bool m_updating = false;
    QList<QPair<ElementProperty, QWidget*>> m_editors;
};

// Its label's text as a control's accessible name ("Breite (mm):" ->
// "Breite (mm)"), so that keyboard and assistive tools find it by what the
// screen shows.
void nameAfterLabel(QWidget* control, const QString& labelText);

} // namespace designer
