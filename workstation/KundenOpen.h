#pragma once

#include "report/LabelOutput.h"
#include "report/PrintedLabel.h"
#include "report/PrinterState.h"
#include "scale/SerialFTOwner.h"
#include "station/ParcelJournal.h"
#include "workstation/TagOpen.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QToolBar;

namespace resources {
class GSMENU;
}
namespace scale {
class SerialFT;
}

namespace workstation {

// The parcel journal belongs to the station core; the main window writes it.
using station::JournalEntry;
using station::ParcelJournal;

class EntryGuard;

// The working window: title block, delivery weekday, weight, the customer
// and branch of the last label, and the tour in large type. A branch number
// typed or scanned lands in the never shown entry field, which holds the
// focus; Enter clicks the hidden OK button and runs the label cycle.
//
// It lives in the shell's frame and puts the menu GSMENU and its toolbar
// there while it is open. Commands reach it by name (slots below).
class KundenOpen : public QWidget, public scale::SerialFTOwner {
    Q_OBJECT
public:
    using Sleeper = std::function<void(int milliseconds)>;
    using Clock = std::function<qint64()>; // milliseconds of a steady clock
    // Starts a program by itself, as QProcess::startDetached does.
    using Launcher =
        std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;

    // owner: the shell frame (nullptr in tests that need no frame).
    KundenOpen(QMainWindow* owner, const QString& workDir);
    ~KundenOpen() override;

    const QString& workDir() const { return m_workDir; }

    // Opens and starts the scale link with the stored COM port and scale type.
    void BeginButton();
    // SerialFTOwner
    void EndButton() override;
    void setWeightText(const QString& text) override;
    void setScaleMessage(const QString& text) override;

    // The messages of the red error line, each in its own place; the line
    // shows every one that is set, in this order, separated by " – ".
    enum class Problem { Port, Scale, Print, Scan, Journal, Log };
    void setProblem(Problem problem, const QString& text);

    // True while a label cycle runs.
    bool busy() const;
    // True while the station check is open: no cycle starts then.
    bool checking() const { return m_checking; }

    // Intercepts the system close (the close box): runs Close and counts as
    // handled. Everything else goes to the default handling.
    bool Dispatch(QEvent* event);

    // Test seams: the clock of the weekday dialog, and the two waits of the
    // label cycle (the scale's wait time and the notice), which sleep on the
    // GUI thread unless replaced. A test that replaces the waits may replace
    // the steady clock with one that counts its waits too.
    void setToday(TagOpen::Today today) { m_today = std::move(today); }
    void setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }
    void setClock(Clock clock);
    // The moment the parcel journal writes down (and the day the day's list
    // opens on); the system's local time unless replaced.
    void setJournalClock(ParcelJournal::Clock clock) { m_journalClock = std::move(clock); }
    // Test seam: how Desig starts the designer (default: detached).
    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }

    QSize sizeHint() const override; // the template's size
    QToolBar* toolBar() const; // nullptr once the window is gone
    resources::GSMENU* menu() const;

    // The controls, named as in the template.
    QLineEdit* oDCSingleLineEdit1 = nullptr;
    QLabel* oDCFixedText2 = nullptr;
    QLabel* oDCFixedText3 = nullptr;
    QPushButton* oCCPushButton2 = nullptr;
    QLabel* oDCFixedTextKNummer = nullptr;
    QLabel* oDCFixedTextKName = nullptr;
    QLabel* oDCFixedTextKStrasse = nullptr;
    QLabel* oDCFixedTextKPLZ = nullptr;
    QLabel* oDCFixedTextKOrt = nullptr;
    QLabel* oDCFixedText9 = nullptr;
    QLabel* oDCFixedTextFNummer = nullptr;
    QLabel* oDCFixedTextFName = nullptr;
    QLabel* oDCFixedTextFStrasse = nullptr;
    QLabel* oDCFixedTextFPLZ = nullptr;
    QLabel* oDCFixedTextFOrt = nullptr;
    QLabel* oDCFixedTextKKurz = nullptr;
    QGroupBox* oDCGroupBox1 = nullptr;
    QGroupBox* oDCGroupBox2 = nullptr;
    QLabel* oDCFixedText15 = nullptr;
    QLabel* oDCFixedText16 = nullptr;
    QLabel* oDCFixedText17 = nullptr;
    QLabel* oDCFixedText18 = nullptr;
    QLabel* oDCFixedText19 = nullptr;
    QLabel* oDCFixedText20 = nullptr;
    QLabel* oDCFixedText22 = nullptr;
    QGroupBox* oDCGroupBox3 = nullptr;
    scale::SerialFT* oDCCommEdit = nullptr;
    QLabel* oDCFixedTextError = nullptr;
    QLabel* oDCFixedText25 = nullptr;
    QGroupBox* oDCGroupBox4 = nullptr;
    QLabel* oDCFixedText23 = nullptr;

signals:
    // The entry field's text changed (typing, or the cycle taking it).
    void entryChanged(const QString& text);

public slots:
    // FEHLER.LOG could not be written (empty: it can again).
    void setLogFailureMessage(const QString& text);
    // Where a label's problems go: FEHLER.LOG, its failure said here.
    report::ProblemSink labelSink();

    void PushButton2(); // the label cycle
    void Option(); // reorganisation
    void Exp(); // import
    void Tag(); // new delivery weekday
    void Desig(); // label designer
    void Einstell(); // settings
    void Nachdruck(); // the last label once more (F8)
    void Tagesliste(); // the day's list of the parcel journal
    void Pruefung(); // the station check, on the station's one port

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Init(QMainWindow* owner);
    void PostInit();
    void Expose(QPaintEvent* event);
    void Close(QCloseEvent* event);
    void buildToolBar();
    void focusEntry();
    void afterDialog();
    void sleep(int milliseconds);
    void clearDisplay();
    void printLabel(const QString& typed); // lookup, display, notice, label
    void showProblems();
    void journal(const JournalEntry& entry);
    // Scans dropped by the entry guard (during a cycle) or at a box or a
    // dialog: counted in the error line, each one a journal record.
    void scanDiscarded(const QString& typed);
    void journalDiscarded(const QString& typed);
    void takeDialogDrops();
    void afterCycle();
    void showDroppedScans();
    // The large tour display: text in the template's colour, or in red
    // when the cycle ended without a label on a working printer.
    void showTour(const QString& text, bool noLabel);
    // The job just sent, looked up again before the next label.
    void watchJob(const QString& printer, int job, const QString& branch);
    // The frame's status bar, left of the clock (empty: nothing).
    void showStatus(const QString& text);
    QString path(const QString& name) const;

    QString m_workDir;
    QString m_problems[6]; // by Problem
    int m_droppedPrinting = 0; // scans dropped since this cycle began
    int m_droppedAtDialog = 0; // at a box or a dialog
    int m_droppedAtWeekday = 0; // at the weekday dialog
    QStringList m_droppedInCycle; // whole dropped scans waiting for the cycle's own record
    EntryGuard* m_guard = nullptr;
    QSize m_templateSize;
    QPointer<QMainWindow> m_owner;
    QPointer<resources::GSMENU> m_menu;
    QPointer<QToolBar> m_toolBar;
    TagOpen::Today m_today;
    Sleeper m_sleep;
    ParcelJournal::Clock m_journalClock;
    // The pages of the last label that came out, and its journal line.
    std::optional<report::PrintedLabel> m_lastLabel;
    JournalEntry m_lastEntry;
    // Whether the last cycle made the label kept above (a number not
    // found, or a label that failed, leaves an earlier one there).
    bool m_lastCycleKept = false;
    // The station's last job on a printer.
    report::PrintJob m_lastJob;
    QColor m_tourColour;
    Launcher m_launch;
    bool m_checking = false;
};

} // namespace workstation
