#pragma once

#include "station/DayList.h"

#include <QDate>
#include <QDialog>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDateEdit;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableWidget;

namespace workstation {

// The day's list itself belongs to the station core; this is its window.
using station::DayList;
using station::JournalEntry;

// The day's list: the journal of a chosen day (today at first) in a table,
// above it per tour the parcels and their weight; saved as PDF or CSV into
// a folder the user picks (the station directory at first).
class TageslisteOpen : public QDialog {
    Q_OBJECT
public:
    // Asks for a folder, starting at start; empty when the user gives up.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& start)>;

    TageslisteOpen(QWidget* owner, const QString& workDir, const QDate& today);

    // Replaces the file dialog for every list opened from now on (tests);
    // an empty picker brings the file dialog back.
    static void setFolderPicker(FolderPicker picker);
    // The chooser the folder is picked with (no picker set): Qt's own
    // dialog at the station's factor, within the screen; its factor is the
    // property "dialogScale".
    static std::unique_ptr<QFileDialog> folderDialog(QWidget* parent, const QString& start);

    // Shows the journal of that day.
    void showDay(const QDate& date);
    const DayList& list() const { return *m_list; }
    // The file the last save wrote, empty when none.
    QString lastSaved() const { return m_lastSaved; }

    QDateEdit* oDCDateEdit1 = nullptr;
    QTableWidget* oDCTourTable = nullptr;
    QTableWidget* oDCEntryTable = nullptr;
    QPushButton* oCCPushButton1 = nullptr; // "Als PDF speichern"
    QPushButton* oCCPushButton2 = nullptr; // "Als CSV speichern"
    QPushButton* oCCPushButton3 = nullptr; // "Schließen"
    QLabel* oDCFixedTextStatus = nullptr;
    QLabel* oDCFixedText3 = nullptr; // "Etiketten des Tages"

public slots:
    void PushButton1(); // as PDF
    void PushButton2(); // as CSV

private:
    // The tours' table as high as its rows need, so that the sums stand
    // in view; the day's labels below take what is left.
    void fitTourTable();
    void save(const QString& suffix, const std::function<bool(const QString&, QString*)>& write);

    QString m_workDir;
    QString m_folder;
    QString m_lastSaved;
    std::optional<DayList> m_list;
    QRect m_tourArea; // the template's place of both tables and the title between
    int m_tourTableHeight = 0; // as the template has it
    int m_titleGap = 0; // from the tours' table down to the title of the labels' table
};

} // namespace workstation
