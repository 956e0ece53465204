#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;

namespace workstation {
class KundenOpen;
}

namespace shell {

// The program's frame: caption "Etikettendruck", the application icon, a
// status bar with the typed number and the time of day, and the main window
// KundenOpen as its one child. Closing it ends the program. The main window
// cannot be closed on its own (no close box, no "Schließen" in its system
// menu, Ctrl+W and Ctrl+F4 do nothing): without it the frame would be an
// empty station where scans vanish.
class StandardShellWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StandardShellWindow(const QString& workDir, QWidget* owner = nullptr);

    workstation::KundenOpen* mainWindow() const; // nullptr once it was closed
    QMdiArea* mdiArea() const { return m_mdi; }
    QLabel* clock() const { return m_clock; }
    // Left of the clock: what the entry field holds while typed by hand.
    QLabel* entryEcho() const { return m_entryEcho; }

public slots:
    void Schliessen(); // "Programmende" and the toolbar's "Ende"

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    void Kunden();
    void Close(QCloseEvent* event);
    void tick();

    QString m_workDir;
    QMdiArea* m_mdi = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_entryEcho = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<workstation::KundenOpen> m_kunden;
    QPointer<QMdiSubWindow> m_sub;
    bool m_closing = false; // the frame is closing: the main window goes with it
};

} // namespace shell
