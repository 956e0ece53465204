#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace maintenance {

// "Reorganisation": asks before the index rebuild and runs it on OK. Enter
// lands on the invisible default button, which does nothing; "&Abbruch" and
// Escape close the dialog with every file as it was.
class Reorg : public QDialog {
    Q_OBJECT
public:
    Reorg(QWidget* owner, const QString& workDir);

public slots:
    void PushButton2(); // OK: rebuild with status texts, then close
    void PushButton3(); // Abbruch

private:
    void status(const QString& text);

    QString m_workDir;
    QPushButton* oCCPushButton1 = nullptr;
    QPushButton* oCCPushButton2 = nullptr;
    QPushButton* oCCPushButton3 = nullptr;
    QLabel* oDCFixedText1 = nullptr;
    QLabel* oDCFixedText2 = nullptr;
};

} // namespace maintenance
