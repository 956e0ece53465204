#pragma once

#include <QDialog>

namespace workstation {

// The notice "Etikett wird gedruckt..." shown while a label is prepared:
// a modeless popup without title bar, no buttons, no input.
class BEE : public QDialog {
    Q_OBJECT
public:
    explicit BEE(QWidget* owner);

    void Show(); // shows it without blocking
    void EndDialog(); // closes it
};

} // namespace workstation
