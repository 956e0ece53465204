#pragma once

#include "maintenance/ScaleProbe.h"
#include "maintenance/TableCheck.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace scale {
class Serial;
}

namespace maintenance {

// "Stationsprüfung": the scale link, the printer and the tables looked at
// on site, on three pages. The window only shows what ScaleProbe,
// report::PrinterQueue, TableCheck and StationFacts find; it changes no
// table (the reorganisation it offers for a wrong index asks first, as the
// menu item does). Its layout is the templates "StationCheck" and one per
// page.
class StationCheck : public QDialog {
    Q_OBJECT
public:
    // serial: the station's one port (the main window's), or nullptr for a
    // check that runs alone.
    StationCheck(QWidget* owner, const QString& workDir, scale::Serial* serial = nullptr);
    ~StationCheck() override;

    enum Page { Waage, Drucker, Tabellen };

    ScaleProbe& probe() { return m_probe; }
    // The last table check's result.
    const TableCheck::Result& tableResult() const { return m_tables; }
    bool tableCheckRunning() const { return m_checking; }

    // Test seam: called for every progress step of the table check, after
    // the window handled its events.
    void setProgressHook(std::function<void(quint64 done, quint64 total)> hook) { m_progressHook = std::move(hook); }

    // The controls, named as in the templates.
    QTabWidget* oDCPages = nullptr;
    QPushButton* oCCPushButton1 = nullptr;
    // Waage
    QLabel* oDCFixedTextPort = nullptr;
    QLabel* oDCFixedTextEntry = nullptr;
    QLabel* oDCFixedTextType = nullptr;
    QLabel* oDCFixedTextLine = nullptr;
    QPushButton* oCCPushButtonStart = nullptr;
    QPushButton* oCCPushButtonStop = nullptr;
    QLabel* oDCFixedTextError = nullptr;
    QTableWidget* oDCDecoderTable = nullptr;
    QTableWidget* oDCByteTable = nullptr;
    // Drucker
    QLabel* oDCFixedTextPrinter = nullptr;
    QLabel* oDCFixedTextDriver = nullptr;
    QLabel* oDCFixedTextResolution = nullptr;
    QLabel* oDCFixedTextState = nullptr;
    QLabel* oDCFixedTextReasons = nullptr;
    QTableWidget* oDCJobTable = nullptr;
    QPushButton* oCCPushButtonRefresh = nullptr;
    QPushButton* oCCPushButtonCancel = nullptr;
    QLabel* oDCFixedTextStatus = nullptr;
    // Tabellen
    QTableWidget* oDCResultTable = nullptr;
    QProgressBar* oDCProgress = nullptr;
    QPushButton* oCCPushButtonCheck = nullptr;
    QPushButton* oCCPushButtonAbort = nullptr;
    QPushButton* oCCPushButtonReorg = nullptr;
    QLabel* oDCFixedTextAdvice = nullptr;
    QLabel* oDCFixedTextJournal = nullptr;
    QLabel* oDCFixedTextFree = nullptr;
    QLabel* oDCFixedTextDirectory = nullptr;
    QLabel* oDCFixedTextVersion = nullptr;
    QPlainTextEdit* oDCLogView = nullptr;

public slots:
    void StartScale();
    void StopScale();
    void RefreshPrinter();
    void CancelJob(); // the station's job chosen in the list
    void CheckTables();
    void AbortCheck();
    void Reorganise();
    void reject() override; // also ends a running check and the scale

private:
    QWidget* buildWaage();
    QWidget* buildDrucker();
    QWidget* buildTabellen();
    void showPort();
    void showArrivals();
    void showFacts();

    QString m_workDir;
    ScaleProbe m_probe;
    int m_arrivalsShown = 0;
    TableCheck::Result m_tables;
    bool m_checking = false;
    bool m_abort = false;
    std::function<void(quint64, quint64)> m_progressHook;
};

} // namespace maintenance
