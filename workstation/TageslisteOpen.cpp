/*
 * Shows one day of the parcel journal as sums per tour and as a list of entries, and exports that
 * day as PDF or CSV. The constructor builds the controls and shows the first day; each later date
 * change runs showDay, which reads the journal again and rebuilds m_list. The tour table and both
 * exports draw on m_list, so a saved file covers the day last loaded. Both export buttons go
 * through save, which differs only in suffix and writer.
 */
#include "workstation/TageslisteOpen.h"

#include "resources/DialogTemplate.h"
#include "station/ParcelJournal.h"
#include "ui/ControlBinder.h"
#include "ui/ErrorReport.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace workstation {

using station::ParcelJournal;

namespace {

// One picker for the whole program, not per dialog: a replacement stays in force for later dialogs
// until setFolderPicker is called again, and an empty function brings back Qt's own dialog.
TageslisteOpen::FolderPicker& folderPicker()
{
    static TageslisteOpen::FolderPicker picker;
    return picker;
}

// Returns an empty string when Qt's dialog is cancelled, which save takes as the sign to stop.
QString pickFolder(QWidget* parent, const QString& start)
{
    if (folderPicker())
        return folderPicker()(parent, start);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Ordner für die Tagesliste"), start);
}

QTableWidget* table(const QStringList& titles, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// rightAligned holds column indexes counted from 0, so {1, 2} means the second and third column.
// The row must already exist, which is why showDay sets the row count first.
void setRow(QTableWidget* t, int row, const QStringList& cells, const QList<int>& rightAligned = {})
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells.at(c));
        if (rightAligned.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership and deletes the item previously in that cell, so refilling it
        // for another day needs no clearing.
        t->setItem(row, c, item);
    }
}

} // namespace

void TageslisteOpen::setFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }

TageslisteOpen::TageslisteOpen(QWidget* owner, const QString& workDir, const QDate& today)
    : QDialog(owner), m_workDir(workDir), m_folder(workDir)
{
    const auto layout = resources::DialogTemplate::load(QStringLiteral("TageslisteOpen"));
    layout.applyTo(this);
    const ui::ControlBinder controls(
        layout.create(
            this,
            [](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
                if (control.name == QLatin1String("DateEdit1")) {
                    auto* edit = new QDateEdit(parent);
                    edit->setCalendarPopup(true);
                    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
                    return edit;
                }
                if (control.name == QLatin1String("TourTable"))
                    return table({QStringLiteral("Tour"), QStringLiteral("Pakete"), QStringLiteral("Gewicht")}, parent);
                if (control.name == QLatin1String("EntryTable"))
                    return table(DayList::columnTitles(), parent);
                return nullptr;
            }),
        QStringLiteral("TageslisteOpen"));
    oDCDateEdit1 = controls.take<QDateEdit>(101);
    oDCTourTable = controls.take<QTableWidget>(103);
    oDCEntryTable = controls.take<QTableWidget>(105);
    oCCPushButton1 = controls.take<QPushButton>(106);
    oCCPushButton2 = controls.take<QPushButton>(107);
    oCCPushButton3 = controls.take<QPushButton>(108);
    oDCFixedTextStatus = controls.take<QLabel>(109);
    setModal(true);

    connect(oCCPushButton1, &QPushButton::clicked, this, &TageslisteOpen::PushButton1);
    connect(oCCPushButton2, &QPushButton::clicked, this, &TageslisteOpen::PushButton2);
    connect(oCCPushButton3, &QPushButton::clicked, this, &QDialog::accept);

    m_list.emplace(today, QList<JournalEntry>());
    // Set before the signal is connected, so the first day is loaded once, by the direct call
    // below.
    oDCDateEdit1->setDate(today);
    connect(oDCDateEdit1, &QDateEdit::dateChanged, this, &TageslisteOpen::showDay);
    showDay(today);
}

void TageslisteOpen::showDay(const QDate& date)
{
    // Stays empty unless the read succeeds; the tables are then filled with no entries instead of
    // keeping those of the previous day.
    QList<JournalEntry> entries;
    ui::ErrorReport::guard([&] { entries = ParcelJournal(m_workDir).day(date); }, this);
    m_list.emplace(date, entries);
    // The message concerned an export made before this load.
    oDCFixedTextStatus->clear();

    const auto& tours = m_list->tours();
    const int discarded = m_list->discarded();
    // One row per tour, one for the sum, and one for dropped scans if there are any: 3 tours with
    // 2 drops need 5 rows, with the sum in row 3 and the drops in row 4. The drops row passes an
    // empty weight cell because a kept row may still show a weight from the day before.
    oDCTourTable->setRowCount(int(tours.size()) + 1 + (discarded > 0 ? 1 : 0));
    int parcels = 0;
    qint64 grams = 0;
    for (int i = 0; i < tours.size(); ++i) {
        const DayList::Tour& t = tours.at(i);
        setRow(oDCTourTable, i, {DayList::tourName(t.tour), QString::number(t.parcels), DayList::weightText(t.grams)},
               {1, 2});
        parcels += t.parcels;
        grams += t.grams;
    }
    setRow(oDCTourTable, int(tours.size()),
           {QStringLiteral("Summe"), QString::number(parcels), DayList::weightText(grams)}, {1, 2});
    // Dropped scans under the sums: counted, but no parcels.
    if (discarded > 0)
        setRow(oDCTourTable, int(tours.size()) + 1, {DayList::discardedTitle(), QString::number(discarded), QString()},
               {1});

    oDCEntryTable->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        setRow(oDCEntryTable, i, DayList::row(entries.at(i)), {2, 4});
    oDCEntryTable->resizeColumnsToContents();
}

// Cancelling the folder choice returns before anything changes, so folder, status text and last
// saved path stay as they were. Otherwise write runs before save returns and fills error when it
// fails.
void TageslisteOpen::save(const QString& suffix, const std::function<bool(const QString&, QString*)>& write)
{
    const QString folder = pickFolder(this, m_folder);
    if (folder.isEmpty())
        return;
    // Remembered even if writing then fails, so the next export from this dialog starts in the
    // same folder.
    m_folder = folder;
    const QString path = QDir(folder).filePath(m_list->baseName() + suffix);
    QString error;
    if (write(path, &error)) {
        m_lastSaved = path;
        oDCFixedTextStatus->setText(QStringLiteral("Gespeichert: %1").arg(QDir::toNativeSeparators(path)));
    } else {
        // Cleared so that m_lastSaved never names an earlier file after a failed export.
        m_lastSaved.clear();
        oDCFixedTextStatus->setText(error);
    }
}

void TageslisteOpen::PushButton1()
{
    save(QStringLiteral(".pdf"), [this](const QString& path, QString* error) { return m_list->writePdf(path, error); });
}

void TageslisteOpen::PushButton2()
{
    save(QStringLiteral(".csv"), [this](const QString& path, QString* error) { return m_list->writeCsv(path, error); });
}

} // namespace workstation
