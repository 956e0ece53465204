#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

class QWidget;

namespace designer {

// A barcode scanner's code that reaches the designer ("Desi" opens it over
// the station) changes nothing there: a burst, three or more keys each
// within DialogKeyGuard's gap of the one before, is dropped from its third
// key on up to its Enter, what its first keys typed into a control is put
// back, and the window says where the scan belongs.
class ScanGuard : public QObject {
    Q_OBJECT
public:
    // Guards the keys of window and of the dialogs it owns.
    explicit ScanGuard(QWidget* window);

    static const QString& message(); // "Scan im Designer – bitte im Etikettendruck scannen"

signals:
    void scanDropped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::optional<quint64> m_lastKeyTime;
    int m_runKeys = 0;
    bool m_runIsBurst = false;
    QPointer<QWidget> m_runTarget;
    QVariant m_runValue;
};

} // namespace designer
