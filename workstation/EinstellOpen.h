#pragma once

#include "scale/ScaleTypes.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace workstation {

// The settings dialog "Einstellungen": COM port (EINST.DBF), wait time
// (EINST2.DBF) and scale type (EINST3.DBF), one exclusive choice each.
// Preselects what is stored; "OK" stores what is selected, "Abbruch" nothing.
//
// The scale box lists the scale types (scale::ScaleTypes) in their order:
// the first two on the template's radio buttons 110 and 111, each with its
// type's text; a further type gets a button of its own one row below the
// last, and the box and the dialog grow by that row. A template button
// without a type stays hidden.
class EinstellOpen : public QDialog {
    Q_OBJECT
public:
    EinstellOpen(QWidget* owner, const QString& workDir,
                 const QList<scale::ScaleType>& scaleTypes = scale::ScaleTypes::all());

    // In table order: COM 1 to COM 7, 1 to 3 seconds; the scale types in
    // their order.
    const QList<QRadioButton*>& comButtons() const { return m_com; }
    const QList<QRadioButton*>& waitButtons() const { return m_wait; }
    const QList<QRadioButton*>& scaleButtons() const { return m_scale; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void PushButton1(); // OK
    void PushButton2(); // Abbruch

private:
    void PostInit();

    QString m_dir;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QRadioButton*> m_com;
    QList<QRadioButton*> m_wait;
    QList<QRadioButton*> m_scale;
    QList<int> m_scaleNumbers; // the type number of each scale button
};

} // namespace workstation
