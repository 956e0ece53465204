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
// status bar with the typed number and the time of day, and the main window KundenOpen as its one
// child. Closing it ends the program.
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
};

} // namespace shell
