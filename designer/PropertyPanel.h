#pragma once

#include "LabelEditor.h"

#include <QWidget>

#include <functional>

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

    // Test seam: the picture file the administrator picks (default: a file
    // dialog in the working directory); empty when cancelled.
    void setImageChooser(std::function<QString()> choose) { m_chooseImage = std::move(choose); }

signals:
    void message(const QString& text);

private:
    void rebuild();
    void refresh();
    void commit(const ElementProperty& property, const QVariant& value);
    QWidget* makeEditor(const ElementProperty& property);
    // A picture from elsewhere is copied into the working directory, if the
    // administrator agrees; the element names the copy.
    void chooseImage(const ElementProperty& property);

    LabelEditor* m_editor;
    QString m_dir;
    QLabel* m_heading;
    QWidget* m_form;
    QFormLayout* m_layout = nullptr;
    int m_shownElement = -1;
    int m_shownKind = -1;
    bool m_updating = false;
    QList<QPair<ElementProperty, QWidget*>> m_editors;
    std::function<QString()> m_chooseImage;
};

// Its label's text as a control's accessible name ("Breite (mm):" ->
// "Breite (mm)"), so that keyboard and assistive tools find it by what the
// screen shows.
void nameAfterLabel(QWidget* control, const QString& labelText);

} // namespace designer
