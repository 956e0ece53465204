#include "shell/StandardShellWindow.h"

#include "resources/Images.h"
#include "workstation/KundenOpen.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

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
    // No system-menu hint: the style draws a close box wherever a title bar
    // has a system menu, whatever the close-button hint says.
    m_sub = m_mdi->addSubWindow(m_kunden, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
    m_mdi->viewport()->installEventFilter(this);
    m_sub->setWindowIcon(resources::applicationIcon());
    m_sub->resize(m_sub->sizeHint());
    m_kunden->show();
    m_sub->showNormal();
    // The frame holds the whole window at the layout's own size, below its
    // menu and toolbar and above the status bar.
    const QSize decoration = m_sub->size() - m_kunden->size();
    int bars = statusBar()->sizeHint().height();
    if (QMenuBar* menu = qobject_cast<QMenuBar*>(menuWidget()))
        bars += menu->sizeHint().height();
    if (QToolBar* tools = m_kunden->toolBar())
        bars += tools->sizeHint().height();
    m_wanted = m_kunden->sizeHint() + decoration + QSize(2 * m_mdi->frameWidth(), 2 * m_mdi->frameWidth() + bars);
    fitToScreen();
    fillWithMainWindow();
}

void StandardShellWindow::fillWithMainWindow()
{
    if (m_sub)
        m_sub->setGeometry(m_mdi->viewport()->rect());
}

void StandardShellWindow::fitToScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(m_wanted);
        return;
    }
    const QRect space = screen->availableGeometry();
    // The window manager's frame: known once shown, guessed before.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 48);
    const QSize room = space.size() - frame;
    resize(m_wanted.boundedTo(room));
    if (!isVisible())
        return;
    QRect outer = frameGeometry();
    if (!space.contains(outer)) {
        outer.moveLeft(
            std::clamp(outer.left(), space.left(), std::max(space.left(), space.right() - outer.width() + 1)));
        outer.moveTop(std::clamp(outer.top(), space.top(), std::max(space.top(), space.bottom() - outer.height() + 1)));
        move(outer.topLeft());
    }
}

void StandardShellWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_fitted && !isMaximized() && !isFullScreen()) {
        m_fitted = true;
        fitToScreen();
    }
}

void StandardShellWindow::Schliessen() { close(); }

void StandardShellWindow::closeEvent(QCloseEvent* event) { Close(event); }

bool StandardShellWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize)
        fillWithMainWindow();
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
