/*
 * Shows one day of the parcel journal in two tables, sums per tour above and the single entries
 * below, and writes that day out as PDF or CSV. Choosing a date reads the journal again, replaces
 * the day list held by the window, refills both tables and shares the height between them anew.
 * Both save buttons go through one routine that asks for a folder, builds the file name from the
 * day list on show and reports the outcome in the status line. The folder chooser is Qt's own
 * dialog enlarged by the station's factor, unless a replacement picker has been set.
 */
#include "workstation/TageslisteOpen.h"

#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "station/ParcelJournal.h"
#include "ui/ControlBinder.h"
#include "ui/ErrorReport.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace workstation {

using station::ParcelJournal;

namespace {

// Room left around the folder dialog for its frame on the screen.
const QSize kFolderDialogFrame(32, 64);

// One picker for the whole program, created empty on first use. The reference lets the setter
// assign to it; an empty function means that Qt's dialog is used.
TageslisteOpen::FolderPicker& folderPicker()
{
    static TageslisteOpen::FolderPicker picker;
    return picker;
}

// Qt's folder dialog with its places list as wide as the longest name
// needs; the dialog sets the list's width itself as it is shown.
class FolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    // The base class must run first, or it would overwrite the width set here. The two children
    // are found by the object names Qt gives them; if either is not found, the dialog keeps its
    // usual layout.
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        auto* places = findChild<QSplitter*>(QStringLiteral("splitter"));
        auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"));
        if (!places || !sidebar || places->count() != 2)
            return;
        const QList<int> sizes = places->sizes();
        // The column hint covers the names only; widget width less viewport width adds the frame
        // and a visible scroll bar.
        const int need = sidebar->sizeHintForColumn(0) + (sidebar->width() - sidebar->viewport()->width());
        const int total = sizes.value(0) + sizes.value(1);
        // Widens only, and only while the places take less than half. With 100 and 500 pixels, a
        // need of 180 gives 180 and 420; a need of 320 changes nothing, so the file pane keeps its
        // room.
        if (sizes.value(0) < need && need < total / 2)
            places->setSizes({need, total - need});
    }
};

// An empty result stands for a cancelled choice; value(0) also yields it when nothing is selected.
QString pickFolder(QWidget* parent, const QString& start)
{
    if (folderPicker())
        return folderPicker()(parent, start);
    const auto dialog = TageslisteOpen::folderDialog(parent, start);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles().value(0);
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

// The row must already exist, so callers set the row count first. The table takes ownership of
// each item and deletes the one it replaces, so rows can be refilled for another day.
void setRow(QTableWidget* t, int row, const QStringList& cells, const QList<int>& rightAligned = {})
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells.at(c));
        if (rightAligned.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, c, item);
    }
}

} // namespace

void TageslisteOpen::setFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }

// The caller owns the dialog, even though it also has a Qt parent, and must run it itself.
std::unique_ptr<QFileDialog> TageslisteOpen::folderDialog(QWidget* parent, const QString& start)
{
    auto dialog = std::make_unique<FolderDialog>(parent, QStringLiteral("Ordner für die Tagesliste"), start);
    dialog->setFileMode(QFileDialog::Directory);
    // Qt's own dialog rather than the desktop's, so that it scales as the
    // station's dialogs do.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    const double factor = resources::DialogUnits::stationScale();
    const QFont own = dialog->font();
    // Taken before the font grows, so that the factor is applied to it only once.
    const QSize unscaled = dialog->sizeHint();
    dialog->setFont(resources::DialogUnits(own, factor).scaled(own));
    dialog->setProperty("dialogScale", factor);
    // The dialog gives its places list and its columns widths in pixels:
    // times the factor too, and never narrower than a column's title.
    for (QHeaderView* header : dialog->findChildren<QHeaderView*>()) {
        if (header->orientation() != Qt::Horizontal)
            continue;
        // At a factor of 1.5 a column of 100 pixels becomes 150, or 170 if its title needs that
        // much.
        for (int i = 0; i < header->count(); ++i)
            header->resizeSection(
                i, std::max(int(std::lround(header->sectionSize(i) * factor)), header->sectionSizeHint(i)));
    }
    // Its own size times the factor (or what the larger font needs), as far
    // as the screen holds it.
    QSize size = dialog->sizeHint().expandedTo(unscaled * factor);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - kFolderDialogFrame);
    dialog->resize(size);
    return dialog;
}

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
    oDCFixedText3 = controls.take<QLabel>(104);
    // Measured before the first showDay, because fitTourTable moves these controls and later fits
    // must start from the template's places.
    m_tourArea = oDCTourTable->geometry().united(oDCEntryTable->geometry());
    m_titleGap = oDCFixedText3->y() - oDCTourTable->geometry().bottom();
    m_tourTableHeight = oDCTourTable->height();
    // Rows as high as their text needs.
    for (QTableWidget* t : {oDCTourTable, oDCEntryTable})
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    setModal(true);

    connect(oCCPushButton1, &QPushButton::clicked, this, &TageslisteOpen::PushButton1);
    connect(oCCPushButton2, &QPushButton::clicked, this, &TageslisteOpen::PushButton2);
    connect(oCCPushButton3, &QPushButton::clicked, this, &QDialog::accept);

    m_list.emplace(today, QList<JournalEntry>());
    // Set before the signal is connected, so that the first day is loaded once, by the call below.
    oDCDateEdit1->setDate(today);
    connect(oDCDateEdit1, &QDateEdit::dateChanged, this, &TageslisteOpen::showDay);
    showDay(today);
}

void TageslisteOpen::showDay(const QDate& date)
{
    QList<JournalEntry> entries;
    // The entries are assigned only if the read succeeds; otherwise they stay empty and the window
    // shows a day without labels instead of the previous day's.
    ui::ErrorReport::guard([&] { entries = ParcelJournal(m_workDir).day(date); }, this);
    m_list.emplace(date, entries);
    // A message about a saved file belongs to the day shown before.
    oDCFixedTextStatus->clear();

    const auto& tours = m_list->tours();
    const int discarded = m_list->discarded();
    // One row per tour, one for the sum and one more if scans were dropped: three tours with
    // dropped scans give five rows, the sum at index 3. A day without tours still has its sum row.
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

    // Needs the new row count, from which the height is worked out.
    fitTourTable();

    oDCEntryTable->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        setRow(oDCEntryTable, i, DayList::row(entries.at(i)), {2, 4});
    oDCEntryTable->resizeColumnsToContents();
}

// The height is what the rows need, but no less than the template's and no more than leaves the
// labels' table its minimum. With an area of 400, a template height of 100 and 174 kept for title
// and labels, the limit is 226: a need of 60 gives 100, 180 gives 180, and 300 gives 226 with
// scrolling.
void TageslisteOpen::fitTourTable()
{
    QTableWidget* t = oDCTourTable;
    const int rows = t->verticalHeader()->defaultSectionSize() * t->rowCount();
    const int needed = rows + t->horizontalHeader()->sizeHint().height() + 2 * t->frameWidth();
    // The labels' table keeps its title and four rows at least.
    const int labelsTitle = m_titleGap + oDCFixedText3->height() + 2;
    const int labelsLeast = oDCEntryTable->horizontalHeader()->sizeHint().height() +
                            4 * oDCEntryTable->verticalHeader()->defaultSectionSize() + 2 * oDCEntryTable->frameWidth();
    const int templateHeight = m_tourTableHeight;
    const int height = std::max(templateHeight, std::min(needed, m_tourArea.height() - labelsTitle - labelsLeast));
    t->setGeometry(m_tourArea.x(), m_tourArea.y(), m_tourArea.width(), height);
    if (height < needed)
        t->scrollToBottom(); // more tours than room: the sums stay in view
    oDCFixedText3->move(oDCFixedText3->x(), t->geometry().bottom() + m_titleGap);
    const int entryTop = oDCFixedText3->geometry().bottom() + 2;
    // QRect's bottom is the last row inside the rectangle, hence the 1: from 230 to a bottom of
    // 439 the height is 210.
    oDCEntryTable->setGeometry(m_tourArea.x(), entryTop, m_tourArea.width(), m_tourArea.bottom() - entryTop + 1);
}

// Giving up the folder choice leaves status, folder and last saved path as they were. A chosen
// folder is kept as the next starting point even if writing then fails; a failure empties the last
// saved path and shows the writer's error text.
void TageslisteOpen::save(const QString& suffix, const std::function<bool(const QString&, QString*)>& write)
{
    const QString folder = pickFolder(this, m_folder);
    if (folder.isEmpty())
        return;
    m_folder = folder;
    const QString path = QDir(folder).filePath(m_list->baseName() + suffix);
    QString error;
    if (write(path, &error)) {
        m_lastSaved = path;
        oDCFixedTextStatus->setText(QStringLiteral("Gespeichert: %1").arg(QDir::toNativeSeparators(path)));
    } else {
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
