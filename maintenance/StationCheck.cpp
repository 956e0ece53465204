/*
 * Shows a modal dialog that checks the station on three tabs: the bytes arriving from the scale,
 * the printer with its queue and test prints, and the tables with their indexes. The constructor
 * builds the pages from dialog templates first, because the later steps write to the labels
 * created there. The scale page follows the probe's received signal, while printing and table
 * checks run inside the button's slot and block it until they are done. A table check handles
 * events as it runs, so m_checking keeps a second one from starting and m_abort carries the
 * request to stop.
 */
#include "maintenance/StationCheck.h"

#include "maintenance/Reorg.h"
#include "maintenance/StationFacts.h"
#include "report/PrinterQueue.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"
#include "report/TestPrint.h"
#include "resources/DialogTemplate.h"
#include "station/TestBranch.h"
#include "ui/ControlBinder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTime>

namespace maintenance {

namespace {

// Arrivals the byte table keeps; older rows go.
constexpr int kShownArrivals = 500;

// Makes a read-only list in which a click selects one whole row. The columns come from the titles,
// so three titles give three columns, and there are no rows until setRow() adds them. The last
// column takes the remaining width, so callers set widths only for the ones before it.
QTableWidget* table(const QStringList& titles, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    // Rows are as high as the text plus 6 pixels, so a font 15 pixels high gives rows of 21.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setWordWrap(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void setRow(QTableWidget* t, int row, const QStringList& cells)
{
    // The table only grows here: row 0 of an empty table raises the count to 1, while a row that
    // exists keeps its place and gets new items. A caller with fewer rows than before must empty
    // the table itself.
    if (t->rowCount() <= row)
        t->setRowCount(row + 1);
    // The table takes ownership of each item and deletes the one it replaces.
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

// A page laid out from its template, at the factor of the window it is in
// (which the screen may hold below the station's).
QWidget* page(const QString& name, QWidget* parent, QHash<int, QWidget*>& controls,
              const resources::DialogTemplate::Factory& factory)
{
    // The parent passed in is the tab widget, so window() finds the dialog around it and the page
    // gets the dialog's factor. The factor is set before the template is applied and its controls
    // are made. The caller receives the controls by number through the reference.
    auto* w = new QWidget(parent);
    auto layout = resources::DialogTemplate::load(name);
    layout.setScale(parent->window()->property("dialogScale").toDouble());
    layout.applyTo(w);
    w->setObjectName(name);
    w->setWindowTitle(layout.caption());
    controls = layout.create(w, factory);
    return w;
}

} // namespace

// The tab widget must exist before the build functions run, since each of them uses it as the
// parent of its page. showPort() and showFacts() come last because they fill labels that those
// functions fetch.
StationCheck::StationCheck(QWidget* owner, const QString& workDir, scale::Serial* serial)
    : QDialog(owner), m_workDir(workDir), m_probe(workDir, serial)
{
    const auto layout = resources::DialogTemplate::load(QStringLiteral("StationCheck"));
    layout.applyTo(this);
    const ui::ControlBinder controls(
        layout.create(this,
                      [](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
                          // Only the control that needs a special widget is made here. For the
                          // others nullptr leaves the choice to the template, as on the three
                          // pages.
                          if (control.name == QLatin1String("Pages"))
                              return new QTabWidget(parent);
                          return nullptr;
                      }),
        QStringLiteral("StationCheck"));
    // Controls are fetched by their number in the template together with the expected type. A
    // number or type changed in the template has to be changed here too.
    oDCPages = controls.take<QTabWidget>(100);
    oCCPushButton1 = controls.take<QPushButton>(101);
    setModal(true);

    // A braced list is evaluated from left to right, so the tabs stand in the order Waage,
    // Drucker, Tabellen. The comparison with Drucker in the tab handler below depends on that
    // order.
    for (QWidget* p : {buildWaage(), buildDrucker(), buildTabellen()})
        oDCPages->addTab(p, p->windowTitle());

    connect(oCCPushButton1, &QPushButton::clicked, this, &StationCheck::reject);
    // The printer is asked only when its tab is first opened, so opening the dialog does not wait
    // for it. The empty printer label marks that it has not been asked yet, and RefreshPrinter()
    // fills that label whether or not a printer is found.
    connect(oDCPages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == Drucker && oDCFixedTextPrinter->text().isEmpty())
            RefreshPrinter();
    });
    // The signal carries no data into the slot; showArrivals() fetches from the probe whatever has
    // been added.
    connect(&m_probe, &ScaleProbe::received, this, &StationCheck::showArrivals);
    showPort();
    showFacts();
}

// Stops the probe while the whole dialog still exists, since its signal leads to showArrivals().
// stop() is called here whether or not the scale was started, and also after reject() has already
// called it.
StationCheck::~StationCheck() { m_probe.stop(); }

// Builds the scale page. The two tables come from table() by way of the factory, and their numbers
// 112 and 114 must still lead to a QTableWidget when they are fetched below.
QWidget* StationCheck::buildWaage()
{
    QHash<int, QWidget*> made;
    QWidget* w =
        page(QStringLiteral("StationCheckWaage"), oDCPages, made,
             [](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
                 if (control.name == QLatin1String("DecoderTable"))
                     return table({QStringLiteral("Waagentyp"), QStringLiteral("Ergebnis"), QStringLiteral("Gezählt")},
                                  parent);
                 if (control.name == QLatin1String("ByteTable"))
                     return table({QStringLiteral("Zeit"), QStringLiteral("Text"), QStringLiteral("Hex")}, parent);
                 return nullptr;
             });
    const ui::ControlBinder controls(made, QStringLiteral("StationCheckWaage"));
    oDCFixedTextPort = controls.take<QLabel>(101);
    oDCFixedTextEntry = controls.take<QLabel>(103);
    oDCFixedTextType = controls.take<QLabel>(105);
    oDCFixedTextLine = controls.take<QLabel>(107);
    oCCPushButtonStart = controls.take<QPushButton>(108);
    oCCPushButtonStop = controls.take<QPushButton>(109);
    oDCFixedTextError = controls.take<QLabel>(110);
    oDCDecoderTable = controls.take<QTableWidget>(112);
    oDCByteTable = controls.take<QTableWidget>(114);
    oDCFixedTextError->setWordWrap(true);
    oDCByteTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The text column gets a start width of 28 digits, so with digits 8 pixels wide it is 224
    // pixels. The time column fits its contents and the hex column takes the rest.
    oDCByteTable->horizontalHeader()->resizeSection(1, oDCByteTable->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                                           28);
    oDCDecoderTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    oDCDecoderTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Start and Stop are enabled in turn: StartScale() switches them over only when the probe has
    // started, and StopScale() switches them back.
    oCCPushButtonStop->setEnabled(false);
    connect(oCCPushButtonStart, &QPushButton::clicked, this, &StationCheck::StartScale);
    connect(oCCPushButtonStop, &QPushButton::clicked, this, &StationCheck::StopScale);
    return w;
}

QWidget* StationCheck::buildDrucker()
{
    QHash<int, QWidget*> made;
    QWidget* w = page(QStringLiteral("StationCheckDrucker"), oDCPages, made,
                      [](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
                          if (control.name == QLatin1String("JobTable"))
                              return table({QStringLiteral("Auftrag"), QStringLiteral("Titel"),
                                            QStringLiteral("Benutzer"), QStringLiteral("Zustand")},
                                           parent);
                          return nullptr;
                      });
    const ui::ControlBinder controls(made, QStringLiteral("StationCheckDrucker"));
    oDCFixedTextPrinter = controls.take<QLabel>(101);
    oDCFixedTextDriver = controls.take<QLabel>(103);
    oDCFixedTextResolution = controls.take<QLabel>(105);
    oDCFixedTextState = controls.take<QLabel>(107);
    oDCFixedTextReasons = controls.take<QLabel>(109);
    oDCJobTable = controls.take<QTableWidget>(111);
    oCCPushButtonRefresh = controls.take<QPushButton>(112);
    oCCPushButtonCancel = controls.take<QPushButton>(113);
    oDCFixedTextStatus = controls.take<QLabel>(114);
    oCCPushButtonTestPrint = controls.take<QPushButton>(115);
    oDCSingleLineEditBranch = controls.take<QLineEdit>(117);
    oCCPushButtonCalibration = controls.take<QPushButton>(119);
    oDCFixedTextPrint = controls.take<QLabel>(120);
    // Reasons and print messages can be longer than their labels are wide, so both wrap.
    oDCFixedTextReasons->setWordWrap(true);
    oDCFixedTextPrint->setWordWrap(true);
    oDCFixedTextPrint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A branch number is ten characters at most, as FI5's key.
    oDCSingleLineEditBranch->setMaxLength(10);
    connect(oCCPushButtonRefresh, &QPushButton::clicked, this, &StationCheck::RefreshPrinter);
    connect(oCCPushButtonCancel, &QPushButton::clicked, this, &StationCheck::CancelJob);
    connect(oCCPushButtonTestPrint, &QPushButton::clicked, this, &StationCheck::PrintTest);
    connect(oCCPushButtonCalibration, &QPushButton::clicked, this, &StationCheck::PrintCalibration);
    // Return in the branch field starts the same test print as the button.
    connect(oDCSingleLineEditBranch, &QLineEdit::returnPressed, this, &StationCheck::PrintTest);
    return w;
}

QWidget* StationCheck::buildTabellen()
{
    QHash<int, QWidget*> made;
    QWidget* w = page(
        QStringLiteral("StationCheckTabellen"), oDCPages, made,
        [](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
            if (control.name == QLatin1String("ResultTable"))
                return table({QStringLiteral("Datei"), QStringLiteral("Inhalt"), QStringLiteral("Ergebnis")}, parent);
            if (control.name == QLatin1String("Progress"))
                return new QProgressBar(parent);
            if (control.name == QLatin1String("LogView")) {
                auto* view = new QPlainTextEdit(parent);
                view->setReadOnly(true);
                view->setLineWrapMode(QPlainTextEdit::NoWrap);
                return view;
            }
            return nullptr;
        });
    const ui::ControlBinder controls(made, QStringLiteral("StationCheckTabellen"));
    oDCResultTable = controls.take<QTableWidget>(100);
    oDCProgress = controls.take<QProgressBar>(101);
    oCCPushButtonCheck = controls.take<QPushButton>(102);
    oCCPushButtonAbort = controls.take<QPushButton>(103);
    oCCPushButtonReorg = controls.take<QPushButton>(104);
    oDCFixedTextAdvice = controls.take<QLabel>(105);
    oDCFixedTextJournal = controls.take<QLabel>(107);
    oDCFixedTextFree = controls.take<QLabel>(109);
    oDCFixedTextDirectory = controls.take<QLabel>(111);
    oDCFixedTextVersion = controls.take<QLabel>(113);
    oDCLogView = controls.take<QPlainTextEdit>(115);
    oDCResultTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    oDCResultTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The bar counts in thousandths, which is the scale CheckTables() converts its progress to.
    oDCProgress->setRange(0, 1000);
    oDCProgress->setValue(0);
    oCCPushButtonAbort->setEnabled(false);
    connect(oCCPushButtonCheck, &QPushButton::clicked, this, &StationCheck::CheckTables);
    connect(oCCPushButtonAbort, &QPushButton::clicked, this, &StationCheck::AbortCheck);
    connect(oCCPushButtonReorg, &QPushButton::clicked, this, &StationCheck::Reorganise);
    return w;
}

// Shows how the chosen port name leads to a device. The cases go from least to most known: no port
// chosen, no entry for the name so that the device itself is given, an entry that is a link, and
// an entry that is none. An entry /x/com1 with the target /dev/ttyS0 reads "com1 → /dev/ttyS0".
void StationCheck::showPort()
{
    const ScaleProbe::Port p = m_probe.port();
    oDCFixedTextPort->setText(p.name.isEmpty() ? QStringLiteral("keine gewählt") : p.name);
    QString entry;
    if (p.name.isEmpty())
        entry = QStringLiteral("–");
    else if (p.entry.isEmpty())
        entry = QStringLiteral("kein Eintrag %1, also %2").arg(p.name, p.device);
    else if (!p.target.isEmpty())
        entry = QStringLiteral("%1 → %2").arg(QFileInfo(p.entry).fileName(), p.target);
    else
        entry = QStringLiteral("%1 (kein Verweis)").arg(QFileInfo(p.entry).fileName());
    oDCFixedTextEntry->setText(entry);
    oDCFixedTextType->setText(p.typeText);
    oDCFixedTextLine->setText(p.lineText);
    // An empty problem leaves the error label alone, so a message already there stays.
    if (!p.problem.isEmpty())
        oDCFixedTextError->setText(p.problem);
}

// Begins a new recording with an empty byte table. The port is shown again first, as its setting
// may have changed since the dialog opened. The error label is cleared after that, so on failure
// it holds what start() reported.
void StationCheck::StartScale()
{
    showPort();
    oDCByteTable->setRowCount(0);
    // This counter must go back together with the table rows, or showArrivals() would skip the
    // first arrivals of the new recording.
    m_arrivalsShown = 0;
    oDCFixedTextError->clear();
    if (!m_probe.start()) {
        oDCFixedTextError->setText(m_probe.error());
        return;
    }
    oCCPushButtonStart->setEnabled(false);
    oCCPushButtonStop->setEnabled(true);
    // Fills the decoder table at once instead of waiting for the first bytes.
    showArrivals();
}

// The rows received so far stay readable after stopping; only the next StartScale() clears them.
void StationCheck::StopScale()
{
    m_probe.stop();
    oCCPushButtonStart->setEnabled(true);
    oCCPushButtonStop->setEnabled(false);
}

// Appends the arrivals not shown yet and builds the decoder table anew. m_arrivalsShown is a
// position in the probe's list and not a row number, so it is unaffected when old rows are removed
// from the table.
void StationCheck::showArrivals()
{
    const auto& arrivals = m_probe.arrivals();
    // The probe keeps a bounded list: start again from its oldest when it
    // dropped rows the table has not shown.
    if (m_arrivalsShown > arrivals.size())
        m_arrivalsShown = 0;
    for (; m_arrivalsShown < arrivals.size(); ++m_arrivalsShown) {
        const ScaleProbe::Arrival& a = arrivals.at(m_arrivalsShown);
        const int row = oDCByteTable->rowCount();
        // The milliseconds are added to midnight to format them as a time: 61250 becomes
        // 01:01.250.
        setRow(oDCByteTable, row,
               {QTime(0, 0).addMSecs(int(a.ms)).toString(QStringLiteral("mm:ss.zzz")), ScaleProbe::asText(a.bytes),
                ScaleProbe::asHex(a.bytes)});
    }
    // With 503 rows the three at the top, which are the oldest, are removed.
    while (oDCByteTable->rowCount() > kShownArrivals)
        oDCByteTable->removeRow(0);
    if (oDCByteTable->rowCount() > 0)
        oDCByteTable->scrollToBottom();
    const auto readings = m_probe.readings();
    // Each decoder's result can change with every arrival, so all rows are replaced.
    oDCDecoderTable->setRowCount(0);
    for (int i = 0; i < readings.size(); ++i)
        setRow(oDCDecoderTable, i, {readings.at(i).typeText, readings.at(i).result, readings.at(i).counts});
}

// Reads the queue once and fills the whole page from that one answer. The status line is cleared
// on the way, so a caller with a message of its own must set it after this call.
void StationCheck::RefreshPrinter()
{
    oDCFixedTextStatus->setText(QStringLiteral("Drucker wird abgefragt …"));
    const report::PrinterQueue q = report::PrinterQueue::read();
    oDCFixedTextStatus->clear();
    // The details mean something only when the query was answered and a printer was found.
    // Otherwise the printer field gives the state in place of a name, the other fields show a dash
    // and the old jobs are removed.
    const bool known = q.state.answered && q.state.found;
    oDCFixedTextPrinter->setText(known ? q.state.name : q.stateText());
    if (!known) {
        for (QLabel* l : {oDCFixedTextDriver, oDCFixedTextResolution, oDCFixedTextState, oDCFixedTextReasons})
            l->setText(QStringLiteral("–"));
        oDCJobTable->setRowCount(0);
        return;
    }
    oDCFixedTextDriver->setText(q.raw ? QStringLiteral("keiner (raw): das Etikett geht so, wie es ist, zum Drucker")
                                      : q.makeAndModel);
    oDCFixedTextResolution->setText(q.dpi > 0 ? QStringLiteral("%1 dpi").arg(q.dpi)
                                              : QStringLiteral("unbekannt, das Etikett nimmt 203 dpi"));
    oDCFixedTextState->setText(q.stateText());
    oDCFixedTextReasons->setText(q.reasonsText());
    oDCJobTable->setRowCount(0);
    for (int i = 0; i < q.jobs.size(); ++i) {
        const report::PrinterQueue::Job& j = q.jobs.at(i);
        setRow(oDCJobTable, i, {QString::number(j.id), j.title, j.user, j.stateText()});
        // The job number and whether the job is this station's own are kept in the first cell,
        // where CancelJob() reads them. Code that fills this table must set both.
        oDCJobTable->item(i, 0)->setData(Qt::UserRole, j.id);
        oDCJobTable->item(i, 0)->setData(Qt::UserRole + 1, j.own);
    }
    if (q.jobs.isEmpty())
        oDCFixedTextStatus->setText(QStringLiteral("Keine wartenden Aufträge."));
}

// Cancels the selected job, but only if the queue reported it as this station's own. Another
// station's or user's job is refused before the printing system is asked.
void StationCheck::CancelJob()
{
    const int row = oDCJobTable->currentRow();
    if (row < 0 || !oDCJobTable->item(row, 0)) {
        oDCFixedTextStatus->setText(QStringLiteral("Bitte einen Auftrag wählen."));
        return;
    }
    const int id = oDCJobTable->item(row, 0)->data(Qt::UserRole).toInt();
    if (!oDCJobTable->item(row, 0)->data(Qt::UserRole + 1).toBool()) {
        oDCFixedTextStatus->setText(QStringLiteral("Auftrag %1 ist nicht von dieser Station.").arg(id));
        return;
    }
    const bool done = report::PrinterQueue::cancel(id);
    // The refresh replaces the rows and clears the status line. The job number was therefore read
    // before it, and the result is written after it.
    RefreshPrinter();
    oDCFixedTextStatus->setText(done ? QStringLiteral("Auftrag %1 abgebrochen.").arg(id)
                                     : QStringLiteral("Auftrag %1 ließ sich nicht abbrechen.").arg(id));
}

void StationCheck::showPrintOutcome(const QString& text, bool ok)
{
    QPalette palette = oDCFixedTextPrint->palette();
    // On success the colour is taken from the dialog, not from the label, because the label may
    // still be red from an earlier failure.
    palette.setColor(QPalette::WindowText, ok ? this->palette().color(QPalette::WindowText) : QColor(0xc0, 0, 0));
    oDCFixedTextPrint->setPalette(palette);
    oDCFixedTextPrint->setText(text);
}

namespace {

// The result in one text: its sentence, then what the label left out.
QString outcomeText(const report::TestPrint::Result& result, const QString& after = QString())
{
    // With the message "M", the addition "A" and the problems "p" and "q" the text is "M A
    // Hinweis: p; q". Empty parts are left out together with their separators.
    QString text = result.message;
    if (!after.isEmpty())
        text += u' ' + after;
    if (!result.problems.isEmpty())
        text += QStringLiteral(" Hinweis: ") + result.problems.join(QStringLiteral("; "));
    return text;
}

} // namespace

// Prints one label with the station's template and the data of a branch. The template and the
// branch are settled first, and if either is missing the method ends with a red message before
// anything reaches the printer.
void StationCheck::PrintTest()
{
    showPrintOutcome(QStringLiteral("Testdruck wird gedruckt …"), true);
    // Printing keeps the event loop waiting, so the label is painted now; otherwise the operator
    // would see the notice only after the work is done.
    oDCFixedTextPrint->repaint();
    QString reason;
    const std::optional<QString> text = report::TestPrint::stationTemplate(m_workDir, &reason);
    if (!text) {
        showPrintOutcome(QStringLiteral("Testdruck nicht möglich: %1.").arg(reason), false);
        return;
    }
    const QString typed = oDCSingleLineEditBranch->text();
    // The typed number goes to choose() as it stands. Its message explains a branch that was not
    // found, and the variables and record it returns are what the label is filled with.
    const station::TestBranch branch =
        station::TestBranch::choose(m_workDir, typed, m_deliveryDay, station::TestBranch::sampleWeight());
    if (!branch.found) {
        showPrintOutcome(QStringLiteral("Testdruck: %1 Nichts gedruckt.").arg(branch.message), false);
        return;
    }
    // No file for a label without a printer: the check writes nothing.
    const report::TestPrint::Result result =
        report::TestPrint::print(*text, branch.variables, branch.record, m_workDir, {});
    const bool printed = result.outcome == report::TestPrint::Result::Outcome::Printed;
    // The branch is named only when the label was printed; for any other outcome the result's own
    // message stands alone in red. Branch 12 without a delivery day adds "Filiale 12." to the
    // message. Both values go into one arg() call, so a percent sign in the first is not taken for
    // a placeholder.
    showPrintOutcome(
        outcomeText(result, printed ? QStringLiteral("Filiale %1%2.")
                                          .arg(branch.branch, m_deliveryDay.isEmpty()
                                                                  ? QString()
                                                                  : QStringLiteral(", Liefertag ") + m_deliveryDay)
                                    : QString()),
        printed);
    // Brings the job list up to date after the attempt. The outcome stays visible, since the
    // refresh writes to the status label and not to this one.
    RefreshPrinter();
}

// Prints the calibration label for the station's template. Unlike the test print it needs no
// branch, but it parses the template itself, because the label's size and offset are also quoted
// in the message.
void StationCheck::PrintCalibration()
{
    showPrintOutcome(QStringLiteral("Kalibrierdruck wird gedruckt …"), true);
    oDCFixedTextPrint->repaint();
    QString reason;
    std::optional<QString> text = report::TestPrint::stationTemplate(m_workDir, &reason);
    std::optional<report::LabelTemplate> label;
    // The reason comes from loading when there is no text and from the parser when there is one.
    // After a successful parse it is set as well, but it is read only if no label came out.
    if (text) {
        QString finding;
        label = report::TemplateParser::parse(*text, &finding);
        reason = QStringLiteral("Label.RPT ist fehlerhaft (%1)").arg(finding);
    }
    if (!label) {
        showPrintOutcome(QStringLiteral("Kalibrierdruck nicht möglich: %1.").arg(reason), false);
        return;
    }
    const report::TestPrint::Result result = report::TestPrint::calibrate(*label, m_workDir, {});
    const bool printed = result.outcome == report::TestPrint::Result::Outcome::Printed;
    // The measurements come from the parsed template, so the operator can compare the printed
    // label with the values in effect.
    showPrintOutcome(outcomeText(result, printed ? QStringLiteral("Etikett %1 × %2 mm, Versatz x=%3 y=%4 mm.")
                                                       .arg(report::TemplateWriter::length(label->width),
                                                            report::TemplateWriter::length(label->height),
                                                            report::TemplateWriter::length(label->offsetX),
                                                            report::TemplateWriter::length(label->offsetY))
                                                 : QString()),
                     printed);
    RefreshPrinter();
}

// Reads the facts anew on each call: once when the dialog opens and again after each table check,
// which also covers a reorganisation because Reorganise() ends with a check.
void StationCheck::showFacts()
{
    const StationFacts f = StationFacts::read(m_workDir);
    oDCFixedTextJournal->setText(f.journalFiles.isEmpty()
                                     ? QStringLiteral("noch keins")
                                     : QStringLiteral("%1 (%2)").arg(StationFacts::size(f.journalBytes),
                                                                     f.journalFiles.join(QStringLiteral(", "))));
    oDCFixedTextFree->setText(StationFacts::size(f.freeBytes));
    oDCFixedTextDirectory->setText(f.directory);
    oDCFixedTextVersion->setText(f.version);
    oDCLogView->setPlainText(f.logTail.isEmpty() ? QStringLiteral("(keine Einträge)")
                                                 : f.logTail.join(QLatin1Char('\n')));
}

// Runs the check in this thread and then lists its results. Because the callback handles events,
// other slots can run in the middle of this method, including reject(). That one only sets the
// flag and closes the window, and the lines after run() still use the widgets, so the dialog must
// not be destroyed before this method returns.
void StationCheck::CheckTables()
{
    if (m_checking)
        return;
    m_checking = true;
    // A stop request left from an earlier run or from a click while idle would otherwise end the
    // new check at its first progress report.
    m_abort = false;
    oCCPushButtonCheck->setEnabled(false);
    oCCPushButtonReorg->setEnabled(false);
    oCCPushButtonAbort->setEnabled(true);
    oDCFixedTextAdvice->clear();
    oDCProgress->setValue(0);
    m_tables = TableCheck(m_workDir).run([this](quint64 done, quint64 total) {
        // Multiplying before dividing keeps the fraction in whole numbers: 3 of 8 gives 375. With
        // a total of 0 there is nothing to divide by and the bar is shown full.
        oDCProgress->setValue(total == 0 ? 1000 : int(done * 1000 / total));
        // The window stays alive: "Abbrechen", the pages and the close box
        // work while the check runs.
        QCoreApplication::processEvents();
        // The hook is called after the events and before the flag is read, so a stop requested in
        // either takes effect with this same report.
        if (m_progressHook)
            m_progressHook(done, total);
        return !m_abort;
    });
    m_checking = false;

    oDCResultTable->setRowCount(0);
    // The row number runs on from the tables to the indexes, so both share one list with the
    // tables first.
    int row = 0;
    for (const TableCheck::TableFacts& t : m_tables.tables) {
        const QString content =
            t.opened
                ? QStringLiteral("%1 Sätze, %2 gelöscht, Codepage %3").arg(t.records).arg(t.deleted).arg(t.codePage)
                : QStringLiteral("–");
        // A table that could not be opened has no counts; its row shows a dash and the problem
        // instead.
        setRow(oDCResultTable, row++, {t.name, content, t.opened ? QStringLiteral("gelesen") : t.problem});
    }
    for (const TableCheck::IndexResult& r : m_tables.indexes) {
        const QString content = r.expression.isEmpty()
                                    ? QStringLiteral("–")
                                    : QStringLiteral("%1, %2 Einträge").arg(r.expression).arg(r.entries);
        setRow(oDCResultTable, row++, {r.name, content, r.verdict()});
    }
    // A faulty index counts for more than an aborted run: if one was found before the operator
    // stopped, the advice to reorganise still appears. The button is shown and enabled only in
    // that case.
    const bool wrong = m_tables.needsReorganisation();
    oDCFixedTextAdvice->setText(wrong ? QStringLiteral("Ein Index ist fehlerhaft: Reorganisation starten.")
                                : m_tables.cancelled ? QStringLiteral("Prüfung abgebrochen.")
                                                     : QString());
    oCCPushButtonReorg->setVisible(wrong);
    oCCPushButtonReorg->setEnabled(wrong);
    oCCPushButtonCheck->setEnabled(true);
    oCCPushButtonAbort->setEnabled(false);
    showFacts();
}

// Only sets the flag; the check ends when its next progress report returns false.
void StationCheck::AbortCheck() { m_abort = true; }

// Opens the reorganisation dialog and checks the tables afterwards, whatever the dialog's result
// was, so the list shows the present state. It does nothing during a check, which would otherwise
// be reading the files while they are rebuilt.
void StationCheck::Reorganise()
{
    if (m_checking)
        return;
    {
        // The inner block destroys the dialog before the new check begins.
        Reorg dialog(this, m_workDir); // asks before it changes anything
        dialog.exec();
    }
    CheckTables();
}

// The close button, Escape and the window's close box all arrive here. A running check is told to
// stop and the scale is released before the dialog closes.
void StationCheck::reject()
{
    m_abort = true;
    m_probe.stop();
    QDialog::reject();
}

} // namespace maintenance
