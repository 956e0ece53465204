#pragma once

#include <QGroupBox>

namespace resources {

// A group box drawn as a frame alone: an etched line whose top runs
// through the middle of the title, nothing filled, so the window's and the
// controls' own backgrounds show unchanged. A frame only: it takes no clicks
// and no focus (the controls it surrounds are its siblings, not children).
class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace resources
