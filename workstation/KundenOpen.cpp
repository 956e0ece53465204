#include "workstation/KundenOpen.h"

#include "files/ErrorLog.h"
#include "files/Lookup.h"
#include "maintenance/DatenSich.h"
#include "maintenance/Reorg.h"
#include "maintenance/StationCheck.h"
#include "report/RpReport.h"
#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "resources/GSMENU.h"
#include "resources/Images.h"
#include "scale/ScaleTypes.h"
#include "scale/SerialFT.h"
#include "settings/StationSettings.h"
#include "station/LabelLookup.h"
#include "tables/DbError.h"
#include "tables/Engine.h"
#include "tables/TextTools.h"
#include "ui/ControlBinder.h"
#include "ui/DialogKeyGuard.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "workstation/BEE.h"
#include "workstation/EinstellOpen.h"
#include "workstation/EntryGuard.h"
#include "workstation/Liefertag.h"
#include "workstation/TageslisteOpen.h"
#include "workstation/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace workstation {

using station::LabelLookup;
using station::LabelLookupResult;

namespace {

const QString kZeroWeight = QStringLiteral("0.00 kg");
const QString kPortFailure = QStringLiteral("-Port kann nicht geöffnet werden, bitte Neustart!");
const QString kScanDiscarded = QStringLiteral("Scan während des Drucks verworfen – bitte neu scannen");
const QString kScansDiscarded = QStringLiteral("%1 Scans während des Drucks verworfen – bitte neu scannen");
const QString kScanAtDialog = QStringLiteral("Scan während eines Dialogs verworfen – bitte neu scannen");
const QString kScansAtDialog = QStringLiteral("%1 Scans während eines Dialogs verworfen – bitte neu scannen");
const QString kScanAtWeekday = QStringLiteral("Scan vor der Wahl des Liefertags verworfen – bitte neu scannen");
const QString kScansAtWeekday = QStringLiteral("%1 Scans vor der Wahl des Liefertags verworfen – bitte neu scannen");
const QString kWeekdayDialog = QStringLiteral("TagOpen");
const QString kReadingWeight = QStringLiteral("Filiale %1 – Gewicht wird gelesen …");
const QString kJournalFailure = QStringLiteral("Paketjournal %1 kann nicht geschrieben werden");
const QString kSeeLog = QStringLiteral(" (Einzelheiten in FEHLER.LOG)");
const QString kProblemSeparator = QStringLiteral(" – ");
const QString kNoLabelYet = QStringLiteral("Noch kein Etikett gedruckt");
const QString kReportFile = QStringLiteral("REPORT.PRN");
const QString kNoLabel = QStringLiteral("Kein Etikett");
const QColor kNoLabelColour(0xff, 0, 0);

} // namespace

KundenOpen::KundenOpen(QMainWindow* owner, const QString& workDir)
    : QWidget(nullptr), m_workDir(workDir), m_owner(owner)
{
    Init(owner);
}

KundenOpen::~KundenOpen()
{
    // The frame shows the menu and the toolbar only while this window lives.
    delete m_menu.data();
    delete m_toolBar.data();
}

QSize KundenOpen::sizeHint() const { return m_templateSize; }

QToolBar* KundenOpen::toolBar() const { return m_toolBar.data(); }
resources::GSMENU* KundenOpen::menu() const { return m_menu.data(); }

QString KundenOpen::path(const QString& name) const { return m_workDir + QLatin1Char('/') + name; }

void KundenOpen::Init(QMainWindow* owner)
{
    setObjectName(QStringLiteral("KundenOpen"));
    m_template = resources::DialogTemplate::load(QStringLiteral("kundenOpen"));
    // Made at factor 1; the window's size sets the factor (resizeEvent).
    m_template.setScale(1.0);
    const auto& t = m_template;
    t.applyTo(this);
    m_templateSize = t.unscaledSize();
    m_controls = t.create(this, [this](const resources::ControlDescription& control, QWidget* parent) -> QWidget* {
        if (control.name == QLatin1String("oDCCommEdit"))
            return new scale::SerialFT(this, m_workDir, parent);
        return nullptr;
    });
    const ui::ControlBinder c(m_controls, QStringLiteral("KundenOpen"));
    oDCSingleLineEdit1 = c.take<QLineEdit>(100);
    oDCFixedText2 = c.take<QLabel>(101);
    oDCFixedText3 = c.take<QLabel>(102);
    oCCPushButton2 = c.take<QPushButton>(103);
    oDCFixedTextKNummer = c.take<QLabel>(104);
    oDCFixedTextKName = c.take<QLabel>(105);
    oDCFixedTextKStrasse = c.take<QLabel>(106);
    oDCFixedTextKPLZ = c.take<QLabel>(107);
    oDCFixedTextKOrt = c.take<QLabel>(108);
    oDCFixedText9 = c.take<QLabel>(109);
    oDCFixedTextFNummer = c.take<QLabel>(110);
    oDCFixedTextFName = c.take<QLabel>(111);
    oDCFixedTextFStrasse = c.take<QLabel>(112);
    oDCFixedTextFPLZ = c.take<QLabel>(113);
    oDCFixedTextFOrt = c.take<QLabel>(114);
    oDCFixedTextKKurz = c.take<QLabel>(115);
    oDCGroupBox1 = c.take<QGroupBox>(116);
    oDCGroupBox2 = c.take<QGroupBox>(117);
    oDCFixedText15 = c.take<QLabel>(118);
    oDCFixedText16 = c.take<QLabel>(119);
    oDCFixedText17 = c.take<QLabel>(120);
    oDCFixedText18 = c.take<QLabel>(121);
    oDCFixedText19 = c.take<QLabel>(122);
    oDCFixedText20 = c.take<QLabel>(123);
    oDCFixedText22 = c.take<QLabel>(125);
    oDCGroupBox3 = c.take<QGroupBox>(126);
    oDCCommEdit = c.take<scale::SerialFT>(127);
    oDCFixedTextError = c.take<QLabel>(128);
    oDCFixedText25 = c.take<QLabel>(129);
    oDCGroupBox4 = c.take<QGroupBox>(130);
    oDCFixedText23 = c.take<QLabel>(131);

    // A FEHLER.LOG that cannot be written is said in the error line.
    ui::ErrorReport::setLogFailureHandler([window = QPointer<KundenOpen>(this)](const QString& text) {
        if (window)
            window->setLogFailureMessage(text);
    });

    // The logo area is white like the window; the logo is painted by Expose
    // beneath it, so it must not paint a background of its own.
    oDCFixedText17->setAutoFillBackground(false);

    // The tour's own colour, for after a cycle that printed no label.
    m_tourColour = oDCFixedText2->palette().color(QPalette::WindowText);

    // A text too long for its field is drawn smaller rather than cut off:
    // on one line, or on the error line's lines.
    for (QLabel* l :
         {oDCFixedText2,        oDCFixedText3,    oDCFixedTextKNummer, oDCFixedTextKName,   oDCFixedTextKStrasse,
          oDCFixedTextKPLZ,     oDCFixedTextKOrt, oDCFixedText9,       oDCFixedTextFNummer, oDCFixedTextFName,
          oDCFixedTextFStrasse, oDCFixedTextFPLZ, oDCFixedTextFOrt,    oDCFixedTextKKurz,   oDCFixedText15,
          oDCFixedText16,       oDCFixedText18,   oDCFixedText19,      oDCFixedText20,      oDCFixedText22,
          oDCFixedText25,       oDCFixedText23})
        FittedText::install(l, false);
    FittedText::install(oDCFixedTextError, true);

    connect(oDCSingleLineEdit1, &QLineEdit::returnPressed, oCCPushButton2, &QPushButton::click);
    connect(oCCPushButton2, &QPushButton::clicked, this, &KundenOpen::PushButton2);
    connect(oDCSingleLineEdit1, &QLineEdit::textChanged, this, &KundenOpen::entryChanged);

    // A scanner never answers a box or a dialog. The program puts that guard
    // in place at its start, before the weekday dialog; a window made
    // without the program (in a test) brings its own.
    if (!ui::DialogKeyGuard::current())
        new ui::DialogKeyGuard(this);
    m_guard = new EntryGuard(this, oDCSingleLineEdit1);
    connect(m_guard, &EntryGuard::discarded, this, [this] {
        ++m_droppedPrinting;
        showDroppedScans();
    });
    connect(m_guard, &EntryGuard::scanDiscarded, this, &KundenOpen::scanDiscarded);

    setWindowTitle(QString());
    (void)owner;
    PostInit();
}

void KundenOpen::PostInit()
{
    // The entry field is never seen but must take the keys: Qt gives no focus
    // to a hidden widget, so it stays shown at a size of 0 x 0, frameless.
    oCCPushButton2->hide();
    oDCSingleLineEdit1->setFrame(false);
    oDCSingleLineEdit1->setFixedSize(0, 0);
    focusEntry();

    m_menu = new resources::GSMENU(this, m_owner.data());
    buildToolBar();
    if (m_owner) {
        m_owner->setMenuBar(m_menu);
        m_owner->addToolBar(Qt::TopToolBarArea, m_toolBar);
    } else {
        m_menu->setParent(this);
        m_menu->hide();
        m_toolBar->setParent(this);
        m_toolBar->hide();
    }

    oDCFixedText16->setText(Liefertag());
    oDCCommEdit->hide();
    focusEntry();
    // Scans dropped at the weekday dialog before this window existed.
    takeDialogDrops();
}

void KundenOpen::buildToolBar()
{
    m_toolBar = new QToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("KundenOpenToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->setMovable(true);
    m_toolBar->setFocusPolicy(Qt::NoFocus);

    struct Button {
        const char* image;
        const char* caption;
        const char* tip;
        int item;
    };
    const Button buttons[] = {
        {"BeendenX", "Ende", "Programmende", 21601},
        {nullptr, nullptr, nullptr, 0},
        {"ReorgX", "DB", "Datenbestand Reorganisieren", 21603},
        {nullptr, nullptr, nullptr, 0},
        {"Ex", "Imp", "Datenbestand vom Stick einlesen", 21604},
        {"DatumX", "Tag", "Neuer Wochentag für die Tourenbeschreibung", 21605},
        {"BestX", "Desi", "Anpassung Druckletikett", 21606},
        {"NachdruckX", "Nachdruck", "Letztes Etikett nochmals drucken", 21608},
    };
    for (const auto& b : buttons) {
        if (!b.image) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* a = m_toolBar->addAction(QIcon(resources::toolbarImage(QString::fromLatin1(b.image), palette())),
                                          QString::fromUtf8(b.caption));
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setData(b.item);
        a->setObjectName(QString::fromLatin1(b.image));
        const int item = b.item;
        connect(a, &QAction::triggered, this, [this, item] {
            if (m_menu)
                m_menu->send(item);
        });
    }
    for (QWidget* w : m_toolBar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
}

void KundenOpen::focusEntry()
{
    if (m_guard)
        m_guard->focusEntry();
    else if (oDCSingleLineEdit1)
        oDCSingleLineEdit1->setFocus(Qt::OtherFocusReason);
}

void KundenOpen::afterDialog()
{
    // Back from a dialog the station is the active window again, and the
    // next scan goes into the entry field.
    if (QWidget* frame = window(); frame->isVisible())
        frame->activateWindow();
    focusEntry();
    takeDialogDrops();
}

void KundenOpen::setClock(Clock clock) { m_guard->setClock(std::move(clock)); }

bool KundenOpen::busy() const { return m_guard && m_guard->running(); }

void KundenOpen::setProblem(Problem problem, const QString& text)
{
    m_problems[int(problem)] = text;
    showProblems();
}

void KundenOpen::showProblems()
{
    QStringList shown;
    for (const QString& p : m_problems)
        if (!p.isEmpty())
            shown << p;
    oDCFixedTextError->setText(shown.join(kProblemSeparator));
}

void KundenOpen::setScaleMessage(const QString& text) { setProblem(Problem::Scale, text); }

void KundenOpen::setLogFailureMessage(const QString& text) { setProblem(Problem::Log, text); }

report::ProblemSink KundenOpen::labelSink()
{
    // A label's problems go to FEHLER.LOG in the working directory; a line
    // that cannot be written is said in the error line.
    return [dir = m_workDir, window = QPointer<KundenOpen>(this)](const QString& operation, const QString& file,
                                                                  const QString& description) {
        const bool written = files::ErrorLog::append(dir, operation, file, description);
        if (!written && window)
            window->setLogFailureMessage(files::ErrorLog::failureText());
        return written;
    };
}

void KundenOpen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        focusEntry();
        if (!busy())
            takeDialogDrops();
    }
}

bool KundenOpen::event(QEvent* event) { return Dispatch(event); }

bool KundenOpen::Dispatch(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        Close(static_cast<QCloseEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void KundenOpen::Close(QCloseEvent* event)
{
    EndButton();
    event->accept();
}

void KundenOpen::paintEvent(QPaintEvent* event) { Expose(event); }

void KundenOpen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rescale();
}

void KundenOpen::rescale()
{
    const double factor = resources::DialogUnits::fitting(m_templateSize, size());
    if (factor != m_scale) {
        m_scale = factor;
        m_template.setScale(factor);
        setFont(resources::DialogUnits(m_template.font(), factor).scaled(m_template.font()));
    }
    // The layout stands in the middle of the window; what the proportions
    // leave over is the window's white.
    const QSize used = m_template.toPixels(QRect(QPoint(), m_template.rect().size())).size();
    m_template.place(m_controls,
                     QPoint(std::max(0, (width() - used.width()) / 2), std::max(0, (height() - used.height()) / 2)));
    for (QWidget* w : m_controls)
        if (auto* l = qobject_cast<QLabel*>(w))
            FittedText::setMinimumPoints(l, TextFit::minimumPoints * factor);
    resources::DialogUnits::setStationScale(factor);
    update();
}

void KundenOpen::Expose(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Looked for on every repaint: a logo copied in shows without a restart.
    const QString logo = tables::resolvePath(path(QStringLiteral("TORVA2.BMP")), QStringLiteral(".BMP"));
    if (!QFileInfo::exists(logo))
        return;
    QImageReader reader(logo);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    const QRect area = oDCFixedText17->geometry();
    QPainter p(this);
    p.setClipRect(area);
    // Drawn at its own size times the window's factor from the area's top
    // left; a larger picture is scaled down to fit.
    QSize size = (QSizeF(image.size()) * m_scale).toSize();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(area.topLeft(), size), image);
}

void KundenOpen::setWeightText(const QString& text) { oDCFixedText25->setText(text); }

void KundenOpen::BeginButton()
{
    const settings::StationSettings settings(m_workDir);
    const QString port = settings.portName();

    // A new weighing starts from nothing: an earlier parcel's weight must
    // never end up on this label.
    oDCCommEdit->setText(QString());
    oDCFixedText25->setText(kZeroWeight);
    setScaleMessage(QString());
    oDCCommEdit->setFocus();

    setProblem(Problem::Port, QString());
    scale::Serial* device = oDCCommEdit->Device();
    if (!device->Open(port)) {
        oDCFixedText25->setText(kZeroWeight);
        setProblem(Problem::Port, port + kPortFailure);
        return;
    }

    if (const auto line = scale::ScaleTypes::lineSettingsFor(settings.scaleType())) {
        device->Baud(line->baud);
        device->Parity(line->parity);
        device->ByteSize(line->byteSize);
        device->StopBits(line->stopBits);
    }

    if (!device->SetProtocol()) {
        setProblem(Problem::Port, device->ErrorDesc());
        return;
    }
    if (device->EnableEvents(scale::Serial::EV_RXCHAR))
        oDCCommEdit->QueueWeighing(); // decided after the wait, also when the scale sends nothing
}

void KundenOpen::EndButton()
{
    if (oDCCommEdit && oDCCommEdit->Device())
        oDCCommEdit->Device()->Close();
}

void KundenOpen::clearDisplay()
{
    for (QLabel* l : {oDCFixedText2, oDCFixedTextKKurz, oDCFixedTextKNummer, oDCFixedTextKName, oDCFixedTextKStrasse,
                      oDCFixedTextKPLZ, oDCFixedTextKOrt, oDCFixedTextFNummer, oDCFixedTextFName, oDCFixedTextFStrasse,
                      oDCFixedTextFPLZ, oDCFixedTextFOrt, oDCFixedText15})
        l->clear();
}

void KundenOpen::Tag()
{
    if (busy())
        return; // nothing opens beneath a running label cycle
    {
        TagOpen dialog(this, m_today);
        dialog.exec();
    }
    clearDisplay();
    oDCFixedText16->setText(Liefertag());
    afterDialog();
}

void KundenOpen::Option()
{
    if (busy())
        return;
    maintenance::Reorg dialog(this, m_workDir);
    dialog.exec();
    afterDialog();
}

void KundenOpen::Exp()
{
    if (busy())
        return;
    maintenance::DatenSich dialog(this, m_workDir);
    dialog.exec();
    afterDialog();
}

void KundenOpen::Einstell()
{
    if (busy())
        return;
    EinstellOpen dialog(this, m_workDir);
    dialog.exec();
    afterDialog();
}

void KundenOpen::Desig()
{
    if (busy())
        return;
    // The designer runs by itself; a missing one gives no message.
    const Launcher launch =
        m_launch ? m_launch : Launcher([](const QString& program, const QStringList& arguments, const QString& dir) {
            return QProcess::startDetached(program, arguments, dir);
        });
    const QString program = tables::resolvePath(path(QStringLiteral("design60.exe")), QStringLiteral(".EXE"));
    const QFileInfo info(program);
    if (!info.exists()) {
        // Our own designer, beside the program, on this station's Label.RPT.
        launch(QCoreApplication::applicationDirPath() + QStringLiteral("/etikettendesigner"),
               {QStringLiteral("--maximized"), QStringLiteral("--workdir"), m_workDir,
                files::findInDirectory(m_workDir, QStringLiteral("Label.RPT"))},
               m_workDir);
        return;
    }
    if (info.isExecutable())
        launch(program, {}, m_workDir);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(program));
}

void KundenOpen::sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (m_sleep)
        m_sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void KundenOpen::PushButton2()
{
    // Never a cycle inside a cycle, nor beside the station check, whatever
    // tries to start one.
    if (busy() || m_checking)
        return;
    m_guard->begin();
    // Only this parcel's problems stand beside it.
    for (QString& p : m_problems)
        p.clear();
    m_droppedPrinting = m_droppedAtDialog = m_droppedAtWeekday = 0;
    showProblems();

    // The number as typed; the entry is emptied for the next one.
    const QString typed = oDCSingleLineEdit1->text();
    oDCSingleLineEdit1->clear();
    const QString reading = kReadingWeight.arg(tables::withoutTrailingBlanks(typed));

    ui::ErrorReport::guard(
        [&] {
            // The scale link; a port that cannot be opened shows its message
            // and the cycle goes on.
            BeginButton();

            // The screen shows this parcel from here: the last one's fields
            // emptied, only the port's word in the error line, and the
            // status bar says what the station waits for. Painted once now,
            // since nothing is handled during the wait (the scale's
            // notifications and the next keys stay queued).
            clearDisplay();
            if (m_owner)
                m_owner->statusBar()->showMessage(reading);
            window()->repaint();

            // The scale's wait time, slept on the GUI thread while its
            // notifications queue up.
            if (const int wait = settings::StationSettings(m_workDir).waitSeconds(); wait > 0)
                sleep(wait * 1000);

            printLabel(typed);
        },
        this);
    // The weighing ends with the cycle, found or not: until the next one the
    // weight shown is the one the label took.
    EndButton();

    // The entry field takes the next number.
    m_guard->end();
    if (m_owner && m_owner->statusBar()->currentMessage() == reading)
        m_owner->statusBar()->clearMessage();
    afterCycle();
}

void KundenOpen::afterCycle()
{
    // The scans dropped meanwhile are written after the cycle's own record.
    for (const QString& typed : std::exchange(m_droppedInCycle, {}))
        journalDiscarded(typed);
    takeDialogDrops();
}

void KundenOpen::scanDiscarded(const QString& typed)
{
    if (busy())
        m_droppedInCycle << typed;
    else
        journalDiscarded(typed);
}

void KundenOpen::journalDiscarded(const QString& typed)
{
    JournalEntry entry;
    entry.liefertag = Liefertag();
    entry.finr = typed.left(10);
    entry.ergebnis = ParcelJournal::kDiscarded;
    journal(entry);
}

void KundenOpen::takeDialogDrops()
{
    ui::DialogKeyGuard* keys = ui::DialogKeyGuard::current();
    if (!keys)
        return;
    const QList<ui::DialogKeyGuard::DroppedScan> dropped = keys->takeDropped();
    if (dropped.isEmpty())
        return;
    for (const ui::DialogKeyGuard::DroppedScan& scan : dropped) {
        ++(scan.dialog == kWeekdayDialog ? m_droppedAtWeekday : m_droppedAtDialog);
        journalDiscarded(scan.text);
    }
    showDroppedScans();
}

void KundenOpen::showDroppedScans()
{
    const auto counted = [](int n, const QString& one, const QString& more) { return n == 1 ? one : more.arg(n); };
    QStringList said;
    if (m_droppedAtWeekday > 0)
        said << counted(m_droppedAtWeekday, kScanAtWeekday, kScansAtWeekday);
    if (m_droppedPrinting > 0)
        said << counted(m_droppedPrinting, kScanDiscarded, kScansDiscarded);
    if (m_droppedAtDialog > 0)
        said << counted(m_droppedAtDialog, kScanAtDialog, kScansAtDialog);
    setProblem(Problem::Scan, said.join(kProblemSeparator));
}

void KundenOpen::printLabel(const QString& typed)
{
    // Branch and customer, the display texts, ARTP.DBF.
    const LabelLookupResult found = LabelLookup(m_workDir).run(typed, Liefertag());
    m_lastCycleKept = false;
    showStatus(QString());
    showTour(found.fixedText2, false);
    oDCFixedTextKKurz->setText(found.fixedTextKKurz);
    oDCFixedTextKNummer->setText(found.fixedTextKNummer);
    oDCFixedTextKName->setText(found.fixedTextKName);
    oDCFixedTextKStrasse->setText(found.fixedTextKStrasse);
    oDCFixedTextKPLZ->setText(found.fixedTextKPLZ);
    oDCFixedTextKOrt->setText(found.fixedTextKOrt);
    oDCFixedTextFNummer->setText(found.fixedTextFNummer);
    oDCFixedTextFName->setText(found.fixedTextFName);
    oDCFixedTextFStrasse->setText(found.fixedTextFStrasse);
    oDCFixedTextFPLZ->setText(found.fixedTextFPLZ);
    oDCFixedTextFOrt->setText(found.fixedTextFOrt);
    oDCFixedText15->setText(found.fixedText15);

    JournalEntry entry;
    entry.liefertag = Liefertag();
    entry.finr = tables::withoutTrailingBlanks(found.branchKey);
    entry.kunr = found.customerNumber;
    entry.tour = found.tour;
    if (!found.found()) {
        entry.ergebnis = ParcelJournal::kNotFound;
        journal(entry);
        return;
    }

    // The notice; the one place where queued messages are handled, so the
    //     scale's characters reach the receiving control and the weight shows.
    {
        QWidget* active = QApplication::activeWindow();
        BEE notice(this);
        notice.Show();
        QCoreApplication::processEvents();
        sleep(1300);
        notice.EndDialog();
        // The notice must not take the keyboard away from the next number.
        if (active && QApplication::activeWindow() != active)
            active->activateWindow();
    }

    // The label with the ten variables, on the default printer.
    report::RpReport label(path(QStringLiteral("Label.RPT")), m_workDir, labelSink());
    label.PrinterDevice().SetPrinterToDefault();
    label.setEarlierJob(m_lastJob);
    entry.gewicht = oDCFixedText25->text();
    for (const auto& [name, value] : found.reportVariables(entry.gewicht))
        label.SetVariableValue(name, value);
    if (label.IsValid())
        label.Print(QStringLiteral("BarCode"), kReportFile, QStringLiteral("BarCode"),
                    QStringLiteral("Druck Etikett ..."));
    // Where the label went when no printer took it, or why there is none.
    setProblem(Problem::Print, label.lastMessage());

    const QString printer = label.PrinterDevice().printerName();
    switch (label.lastOutcome()) {
    case report::RpReport::Outcome::Printed:
        entry.ergebnis = ParcelJournal::kPrinted;
        entry.drucker = printer;
        break;
    case report::RpReport::Outcome::Saved:
        entry.ergebnis = ParcelJournal::kPdf;
        entry.drucker = kReportFile;
        break;
    case report::RpReport::Outcome::NotWritten:
        entry.ergebnis = ParcelJournal::kNotWritten;
        entry.drucker = kReportFile;
        break;
    case report::RpReport::Outcome::NotPrinted:
    case report::RpReport::Outcome::Refused:
        entry.ergebnis = ParcelJournal::kBrokenTemplate;
        entry.drucker = printer.isEmpty() ? kReportFile : printer;
        break;
    case report::RpReport::Outcome::Stopped:
        entry.ergebnis = ParcelJournal::kPrinterStopped;
        entry.drucker = printer;
        break;
    }
    // Only a label a working printer took shows the tour; anything else
    // must not look like one at arm's length from the screen.
    if (label.lastOutcome() != report::RpReport::Outcome::Printed)
        showTour(kNoLabel, true);
    else
        watchJob(printer, label.lastJob(), entry.finr);
    if (label.printedLabel()) {
        m_lastLabel = label.printedLabel();
        m_lastEntry = entry;
        m_lastCycleKept = true;
    }
    label.Close();
    journal(entry);
}

void KundenOpen::journal(const JournalEntry& entry)
{
    // The label is out by now: a journal that cannot be written is said in
    // the error line and FEHLER.LOG, and the station goes on.
    try {
        ParcelJournal(m_workDir, m_journalClock).append(entry);
    } catch (const tables::DbError& e) {
        // Where FEHLER.LOG takes no line, the error report says so instead.
        const bool logged = ui::ErrorReport::log(e.operation(), e.file(), e.description());
        setProblem(Problem::Journal,
                   kJournalFailure.arg(QFileInfo(e.file()).fileName()).simplified() + (logged ? kSeeLog : QString()));
    }
}

void KundenOpen::keyPressEvent(QKeyEvent* event)
{
    // F8 reaches the window from the entry field, which has no use for it.
    if (event->key() == Qt::Key_F8 && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        Nachdruck();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KundenOpen::Nachdruck()
{
    if (busy())
        return;
    if (!m_lastLabel) {
        setProblem(Problem::Print, kNoLabelYet);
        focusEntry();
        return;
    }
    // The screen shows another parcel than the last label: asked first.
    if (!m_lastCycleKept &&
        ui::MessageBox::ask(this, QStringLiteral("Nachdruck"),
                            QStringLiteral("Letztes Etikett (Filiale %1) nachdrucken?").arg(m_lastEntry.finr),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        afterDialog();
        return;
    }
    m_guard->begin();
    ui::ErrorReport::guard(
        [&] {
            // The very pages of the last label, where a label goes now.
            JournalEntry entry = m_lastEntry;
            const auto again =
                report::LabelOutput::reprint(*m_lastLabel, m_workDir, kReportFile, m_lastJob, labelSink());
            setProblem(Problem::Print, again.message);
            entry.drucker = again.printer;
            switch (again.outcome) {
            case report::LabelDelivery::Outcome::Printed:
                watchJob(again.printer, again.job, entry.finr);
                [[fallthrough]];
            case report::LabelDelivery::Outcome::Saved:
                entry.ergebnis = ParcelJournal::kReprint;
                showStatus(QStringLiteral("Nachdruck: Filiale %1, %2").arg(entry.finr, entry.gewicht));
                break;
            case report::LabelDelivery::Outcome::Cancelled: // no file is asked for here
            case report::LabelDelivery::Outcome::Refused: // the kept label is never refused
            case report::LabelDelivery::Outcome::NotWritten:
                entry.ergebnis = ParcelJournal::kNotWritten;
                showStatus(QString());
                break;
            case report::LabelDelivery::Outcome::Stopped:
                entry.ergebnis = ParcelJournal::kPrinterStopped;
                showStatus(QString());
                break;
            }
            journal(entry);
        },
        this);
    m_guard->end();
    afterCycle();
    if (!m_lastCycleKept)
        afterDialog();
}

void KundenOpen::showTour(const QString& text, bool noLabel)
{
    QPalette pal = oDCFixedText2->palette();
    pal.setColor(QPalette::WindowText, noLabel ? kNoLabelColour : m_tourColour);
    oDCFixedText2->setPalette(pal);
    oDCFixedText2->setText(text);
}

void KundenOpen::watchJob(const QString& printer, int job, const QString& branch)
{
    m_lastJob = report::PrintJob{printer, job, branch};
}

void KundenOpen::showStatus(const QString& text)
{
    if (!m_owner)
        return;
    if (text.isEmpty())
        m_owner->statusBar()->clearMessage();
    else
        m_owner->statusBar()->showMessage(text);
}

void KundenOpen::Tagesliste()
{
    if (busy())
        return;
    const QDate today = m_journalClock ? m_journalClock().date() : QDate::currentDate();
    TageslisteOpen dialog(this, m_workDir, today);
    dialog.exec();
    afterDialog();
}

void KundenOpen::Pruefung()
{
    if (busy())
        return;
    // The check opens the main window's own port; the cycle waits until it
    // is closed again.
    m_checking = true;
    {
        maintenance::StationCheck dialog(this, m_workDir, oDCCommEdit->Device());
        dialog.setDeliveryDay(Liefertag());
        dialog.exec();
    }
    m_checking = false;
    afterDialog();
}

} // namespace workstation
