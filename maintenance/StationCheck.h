#pragma once

#include "maintenance/ScaleProbe.h"
#include "maintenance/TableCheck.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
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
// report::PrinterQueue, TableCheck and StationFacts find, and prints the
// test print and the calibration print of report::TestPrint on the default
// printer; it changes no table and no file of the station (the
// reorganisation it offers for a wrong index asks first, as the menu item
// does). Its layout is the templates "StationCheck" and one per page.
class StationCheck : public QDialog {
    Q_OBJECT
public:
    // serial: the station's one port (the main window's), or nullptr for a
    // check that runs alone.
    StationCheck(QWidget* owner, const QString& workDir, scale::Serial* serial = nullptr);
    ~StationCheck() override;

    enum Page { Waage, Drucker, Tabellen };

    // The delivery weekday the test print shows ("Montag" ...): the one the
    // station runs with, or the one its weekday dialog would propose.
    // Empty (the default): no day text and no tour.
    void setDeliveryDay(const QString& weekday) { m_deliveryDay = weekday; }
    QString deliveryDay() const { return m_deliveryDay; }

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
    QPushButton* oCCPushButtonTestPrint = nullptr;
    QLineEdit* oDCSingleLineEditBranch = nullptr;
    QPushButton* oCCPushButtonCalibration = nullptr;
    QLabel* oDCFixedTextPrint = nullptr;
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
    // The station's Label.RPT for the branch typed (or the first of FI5),
    // marked as a test print, on the default printer.
    void PrintTest();
    // The calibration label for the size and offset of the station's
    // Label.RPT, on the default printer.
    void PrintCalibration();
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

    void showPrintOutcome(const QString& text, bool ok);

    QString m_workDir;
    QString m_deliveryDay;
    ScaleProbe m_probe;
    int m_arrivalsShown = 0;
    TableCheck::Result m_tables;
    bool m_checking = false;
    bool m_abort = false;
    std::function<void(quint64, quint64)> m_progressHook;
};

} // namespace maintenance
