#include "KundenOpen.h"

#include "BEE.h"
#include "DBServer.h"
#include "DatenSich.h"
#include "DialogTemplate.h"
#include "EinstellOpen.h"
#include "Engine.h"
#include "EntryGuard.h"
#include "ErrorReport.h"
#include "GSMENU.h"
#include "Images.h"
#include "LabelLookup.h"
#include "Liefertag.h"
#include "Reorg.h"
#include "RpReport.h"
#include "SerialFT.h"
#include "TageslisteOpen.h"
#include "TextFit.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

const QString kZeroWeight = QStringLiteral("0.00 kg");
const QString kPortFailure = QStringLiteral("-Port kann nicht geöffnet werden, bitte Neustart!");
const QString kScanDiscarded = QStringLiteral("Scan während des Drucks verworfen – bitte neu scannen");
const QString kProblemSeparator = QStringLiteral(" – ");
const QString kNoLabelYet = QStringLiteral("Noch kein Etikett gedruckt");
const QString kReportFile = QStringLiteral("REPORT.PRN");

// EINST.CCC to the port name: the blank is COM 1, "2" to "7" the others;
// anything else (also "1") names no port.
QString portName(const QString& ccc)
{
    if (ccc == QLatin1String(" "))
        return QStringLiteral("Com1");
    if (ccc.size() == 1 && ccc[0] >= QLatin1Char('2') && ccc[0] <= QLatin1Char('7'))
        return QStringLiteral("Com") + ccc;
    return {};
}

template <typename T>
T* take(const QHash<int, QWidget*>& controls, int id)
{
    T* w = qobject_cast<T*>(controls.value(id));
    Q_ASSERT_X(w, "KundenOpen", "control missing from the template");
    return w;
}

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
GSMENU* KundenOpen::menu() const { return m_menu.data(); }

QString KundenOpen::path(const QString& name) const { return m_workDir + QLatin1Char('/') + name; }

void KundenOpen::Init(QMainWindow* owner)
{
    setObjectName(QStringLiteral("KundenOpen"));
    const auto t = resources::DialogTemplate::load(QStringLiteral("kundenOpen"));
    t.applyTo(this);
    m_templateSize = t.toPixels(t.rect()).size();
    const auto c = t.create(this, [this](const resources::ControlSpec& control, QWidget* parent) -> QWidget* {
        if (control.name == QLatin1String("oDCCommEdit"))
            return new SerialFT(this, m_workDir, parent);
        return nullptr;
    });
    oDCSingleLineEdit1 = take<QLineEdit>(c, 100);
    oDCFixedText2 = take<QLabel>(c, 101);
    oDCFixedText3 = take<QLabel>(c, 102);
    oCCPushButton2 = take<QPushButton>(c, 103);
    oDCFixedTextKNummer = take<QLabel>(c, 104);
    oDCFixedTextKName = take<QLabel>(c, 105);
    oDCFixedTextKStrasse = take<QLabel>(c, 106);
    oDCFixedTextKPLZ = take<QLabel>(c, 107);
    oDCFixedTextKOrt = take<QLabel>(c, 108);
    oDCFixedText9 = take<QLabel>(c, 109);
    oDCFixedTextFNummer = take<QLabel>(c, 110);
    oDCFixedTextFName = take<QLabel>(c, 111);
    oDCFixedTextFStrasse = take<QLabel>(c, 112);
    oDCFixedTextFPLZ = take<QLabel>(c, 113);
    oDCFixedTextFOrt = take<QLabel>(c, 114);
    oDCFixedTextKKurz = take<QLabel>(c, 115);
    oDCGroupBox1 = take<QGroupBox>(c, 116);
    oDCGroupBox2 = take<QGroupBox>(c, 117);
    oDCFixedText15 = take<QLabel>(c, 118);
    oDCFixedText16 = take<QLabel>(c, 119);
    oDCFixedText17 = take<QLabel>(c, 120);
    oDCFixedText18 = take<QLabel>(c, 121);
    oDCFixedText19 = take<QLabel>(c, 122);
    oDCFixedText20 = take<QLabel>(c, 123);
    oDCFixedText22 = take<QLabel>(c, 125);
    oDCGroupBox3 = take<QGroupBox>(c, 126);
    oDCCommEdit = take<SerialFT>(c, 127);
    oDCFixedTextError = take<QLabel>(c, 128);
    oDCFixedText25 = take<QLabel>(c, 129);
    oDCGroupBox4 = take<QGroupBox>(c, 130);
    oDCFixedText23 = take<QLabel>(c, 131);

    // A FEHLER.LOG that cannot be written is said in the error line.
    ErrorReport::setLogFailureHandler([window = QPointer<KundenOpen>(this)](const QString& text) {
        if (window)
            window->setLogFailureMessage(text);
    });

    // The logo area is white like the window; the logo is painted by Expose
    // beneath it, so it must not paint a background of its own.
    oDCFixedText17->setAutoFillBackground(false);

    // A text too long for its field is drawn smaller rather than cut off:
    // on one line, or on the error line's lines.
    for (QLabel* l : {oDCFixedText2, oDCFixedText3, oDCFixedTextKNummer, oDCFixedTextKName, oDCFixedTextKStrasse,
                      oDCFixedTextKPLZ, oDCFixedTextKOrt, oDCFixedText9, oDCFixedTextFNummer, oDCFixedTextFName,
                      oDCFixedTextFStrasse, oDCFixedTextFPLZ, oDCFixedTextFOrt, oDCFixedTextKKurz, oDCFixedText15,
                      oDCFixedText16, oDCFixedText18, oDCFixedText19, oDCFixedText20, oDCFixedText22,
                      oDCFixedText25, oDCFixedText23})
        FittedText::install(l, false);
    FittedText::install(oDCFixedTextError, true);

    connect(oDCSingleLineEdit1, &QLineEdit::returnPressed, oCCPushButton2, &QPushButton::click);
    connect(oCCPushButton2, &QPushButton::clicked, this, &KundenOpen::PushButton2);
    connect(oDCSingleLineEdit1, &QLineEdit::textChanged, this, &KundenOpen::entryChanged);

    m_guard = new EntryGuard(this, oDCSingleLineEdit1);
    connect(m_guard, &EntryGuard::discarded, this, [this] { setProblem(Problem::Scan, kScanDiscarded); });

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

    m_menu = new GSMENU(this, m_owner.data());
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
}

void KundenOpen::buildToolBar()
{
    m_toolBar = new QToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("KundenOpenToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->setMovable(true);
    m_toolBar->setFocusPolicy(Qt::NoFocus);

    struct Button { const char* image; const char* caption; const char* tip; int item; };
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
}

void KundenOpen::setClock(Clock clock) { m_guard->setClock(std::move(clock)); }

bool KundenOpen::busy() const { return m_guard && m_guard->running(); }

void KundenOpen::setProblem(Problem problem, const QString& text)
{
    m_problems[int(problem)] = text;
    showProblems();
}

QString KundenOpen::problem(Problem problem) const { return m_problems[int(problem)]; }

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

void KundenOpen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        focusEntry();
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
    // Drawn at its own size from the area's top left; a larger picture is
    // scaled down to fit.
    QSize size = image.size();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(area.topLeft(), size), image);
}

void KundenOpen::setWeightText(const QString& text) { oDCFixedText25->setText(text); }

void KundenOpen::BeginButton()
{
    tables::DBServer einst(path(QStringLiteral("EINST.DBF")));
    const QString port = portName(einst.FieldGet(QStringLiteral("CCC")).toString());
    einst.Close();

    // A new weighing starts from nothing: an earlier parcel's weight must
    // never end up on this label.
    oDCCommEdit->setText(QString());
    oDCFixedText25->setText(kZeroWeight);
    setScaleMessage(QString());
    oDCCommEdit->setFocus();

    setProblem(Problem::Port, QString());
    Serial* device = oDCCommEdit->Device();
    if (!device->Open(port)) {
        oDCFixedText25->setText(kZeroWeight);
        setProblem(Problem::Port, port + kPortFailure);
        return;
    }

    tables::DBServer einst3(path(QStringLiteral("EINST3.DBF")));
    const qint64 type = einst3.FieldGet(QStringLiteral("CCC")).toLongLong();
    if (type == 1 || type == 2) {
        device->Baud(9600);
        device->Parity(0);
        device->ByteSize(8);
        device->StopBits(0);
    }
    einst3.Close();

    if (!device->SetProtocol()) {
        setProblem(Problem::Port, device->ErrorDesc());
        return;
    }
    device->EnableEvents(Serial::EV_RXCHAR);
}

void KundenOpen::EndButton()
{
    if (oDCCommEdit && oDCCommEdit->Device())
        oDCCommEdit->Device()->Close();
}

void KundenOpen::clearDisplay()
{
    for (QLabel* l : {oDCFixedText2, oDCFixedTextKKurz, oDCFixedTextKNummer, oDCFixedTextKName,
                      oDCFixedTextKStrasse, oDCFixedTextKPLZ, oDCFixedTextKOrt, oDCFixedTextFNummer,
                      oDCFixedTextFName, oDCFixedTextFStrasse, oDCFixedTextFPLZ, oDCFixedTextFOrt,
                      oDCFixedText15})
        l->clear();
}

void KundenOpen::Tag()
{
    if (busy())
        return;   // nothing opens beneath a running label cycle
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
    Reorg dialog(this, m_workDir);
    dialog.exec();
    afterDialog();
}

void KundenOpen::Exp()
{
    if (busy())
        return;
    DatenSich dialog(this, m_workDir);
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
    const Launcher launch = m_launch ? m_launch : Launcher([](const QString& program, const QStringList& arguments,
                                                              const QString& dir) {
        return QProcess::startDetached(program, arguments, dir);
    });
    const QString program = tables::resolvePath(path(QStringLiteral("design60.exe")), QStringLiteral(".EXE"));
    const QFileInfo info(program);
    if (!info.exists()) {
        // Our own designer, beside the program, on this station's Label.RPT.
        launch(QCoreApplication::applicationDirPath() + QStringLiteral("/etikettendesigner"),
               {QStringLiteral("--maximized"), QStringLiteral("--workdir"), m_workDir,
                report::LabelRenderer::findInDirectory(m_workDir, QStringLiteral("Label.RPT"))},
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
    // Never a cycle inside a cycle, whatever tries to start one.
    if (busy())
        return;
    m_guard->begin();
    // Only this parcel's problems stand beside it.
    for (QString& p : m_problems)
        p.clear();
    showProblems();

    // The number as typed; the entry is emptied for the next one.
    const QString typed = oDCSingleLineEdit1->text();
    oDCSingleLineEdit1->clear();

    ErrorReport::guard([&] {
        // The scale link; a port that cannot be opened shows its message
        //    and the cycle goes on.
        BeginButton();

        // The scale's wait time, slept on the GUI thread while its
        //    notifications queue up.
        qint64 wait = 0;
        {
            tables::DBServer einst2(path(QStringLiteral("EINST2.DBF")));
            wait = einst2.FieldGet(QStringLiteral("CCC")).toLongLong();
            einst2.Close();
        }
        if (wait >= 1 && wait <= 3)
            sleep(int(wait) * 1000);

        printLabel(typed);
    }, this);

    // The entry field takes the next number.
    m_guard->end();
}

void KundenOpen::printLabel(const QString& typed)
{
    // Branch and customer, the display texts, ARTP.DBF.
    const LabelLookupResult found = LabelLookup(m_workDir).run(typed, Liefertag());
    oDCFixedText2->setText(found.fixedText2);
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
    entry.finr = found.branchKey;
    while (entry.finr.endsWith(QLatin1Char(' ')))
        entry.finr.chop(1);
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
    report::RpReport label(path(QStringLiteral("Label.RPT")), m_workDir);
    label.PrinterDevice().SetPrinterToDefault();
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
    }
    if (label.printedLabel()) {
        m_lastLabel = label.printedLabel();
        m_lastEntry = entry;
    }
    label.Close();
    journal(entry);
}

void KundenOpen::journal(const JournalEntry& entry)
{
    ParcelJournal(m_workDir, m_journalClock).append(entry);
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
    m_guard->begin();
    ErrorReport::guard([&] {
        // The very pages of the last label, where a label goes now.
        JournalEntry entry = m_lastEntry;
        QString message;
        const bool sent = m_lastLabel->printAgain(m_workDir, kReportFile, &entry.drucker, &message);
        setProblem(Problem::Print, message);
        entry.ergebnis = sent ? ParcelJournal::kReprint : ParcelJournal::kNotWritten;
        journal(entry);
    }, this);
    m_guard->end();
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
