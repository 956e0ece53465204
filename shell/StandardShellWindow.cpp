#include "shell/StandardShellWindow.h"

#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "resources/Images.h"
#include "workstation/KundenOpen.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace shell {

StandardShellWindow::StandardShellWindow(const QString& workDir, QWidget* owner)
    : QMainWindow(owner), m_workDir(workDir)
{
    Init();
}

void StandardShellWindow::Init()
{
    setObjectName(QStringLiteral("StandardShellWindow"));
    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdi);

    // The status bar: what is being typed into the hidden entry field (so a
    // number typed by hand can be checked before Enter), then the clock,
    // kept current every second (24-hour time).
    m_entryEcho = new QLabel(this);
    m_entryEcho->setObjectName(QStringLiteral("entryEcho"));
    statusBar()->addPermanentWidget(m_entryEcho);
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("clock"));
    statusBar()->addPermanentWidget(m_clock);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &StandardShellWindow::tick);
    m_timer->start(1000);
    tick();

    setWindowIcon(resources::applicationIcon());
    setWindowTitle(QStringLiteral("Etikettendruck"));
    Kunden();
}

workstation::KundenOpen* StandardShellWindow::mainWindow() const { return m_kunden.data(); }

void StandardShellWindow::tick() { m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); }

void StandardShellWindow::Kunden()
{
    setWindowTitle(QStringLiteral("Etikettendruck"));
    m_kunden = new workstation::KundenOpen(this, m_workDir);
    connect(m_kunden, &workstation::KundenOpen::entryChanged, m_entryEcho, [this](const QString& text) {
        m_entryEcho->setText(text.isEmpty() ? QString() : QStringLiteral("Eingabe: ") + text);
    });
    m_sub = m_mdi->addSubWindow(m_kunden, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowSystemMenuHint);
    m_sub->setWindowTitle(QString());
    // The main window closes only with the frame: its system menu loses
    // "Schließen" and with it the shortcuts Ctrl+W and Ctrl+F4, and any
    // other close request for it alone is refused.
    if (QMenu* menu = m_sub->systemMenu()) {
        for (QAction* action : menu->actions()) {
            if (!action->shortcuts().contains(QKeySequence(QKeySequence::Close)))
                continue;
            menu->removeAction(action);
            m_sub->removeAction(action);
            action->setShortcuts(QList<QKeySequence>());
            action->setEnabled(false);
        }
    }
    m_sub->installEventFilter(this);
    m_kunden->installEventFilter(this);
    m_sub->setWindowIcon(resources::applicationIcon());
    // The template places the window at (30, 9) dialog units inside the frame.
    const auto t = resources::DialogTemplate::load(QStringLiteral("kundenOpen"));
    m_sub->move(t.toPixels(t.rect()).topLeft());
    m_sub->resize(m_sub->sizeHint());
    m_kunden->show();
    m_sub->showNormal();
    // The frame holds the whole window with a margin, below its menu and toolbar.
    int bars = statusBar()->sizeHint().height();
    if (QMenuBar* menu = qobject_cast<QMenuBar*>(menuWidget()))
        bars += menu->sizeHint().height();
    if (QToolBar* tools = m_kunden->toolBar())
        bars += tools->sizeHint().height();
    resize(m_sub->x() + m_sub->width() + 24, m_sub->y() + m_sub->height() + 24 + bars);
}

void StandardShellWindow::Schliessen() { close(); }

void StandardShellWindow::closeEvent(QCloseEvent* event) { Close(event); }

bool StandardShellWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && !m_closing && (watched == m_sub || watched == m_kunden)) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void StandardShellWindow::Close(QCloseEvent* event)
{
    m_closing = true;
    QCoreApplication::quit();
    // The default handling closes the child with the frame.
    if (m_sub)
        m_sub->close();
    event->accept();
}

} // namespace shell
