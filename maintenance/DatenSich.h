#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace maintenance {

// "Datenimport": brings in KUNDEN and FILIALE from a drive (D: to K:) or a
// folder and rebuilds their indexes. The source last used is kept in
// SSICH.DBF and written back only after an import that succeeded.
class DatenSich : public QDialog {
    Q_OBJECT
public:
    DatenSich(QWidget* owner, const QString& workDir);

    // Makes SSICH.DBF when missing and fills the entry field; run once by the
    // constructor.
    void PostInit();
    // The import proper; returns when done or refused.
    void VCopy();

public slots:
    void PushButton1(); // Abbruch
    void PushButton2(); // Import, then close

private:
    void status(const QString& text);

    QString m_workDir;
    QPushButton* oCCPushButton1 = nullptr;
    QPushButton* oCCPushButton2 = nullptr;
    QLabel* oDCFixedText4 = nullptr;
    QLineEdit* oDCSingleLineEdit1 = nullptr;
    QLabel* oDCFixedTextAus = nullptr;
    QList<QPushButton*> m_driveButtons; // PushButton3 to PushButton10
};

} // namespace maintenance
