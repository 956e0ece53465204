#pragma once

#include "designer/LabelEditor.h"
#include "report/LabelFields.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>
#include <QRect>

namespace designer {

class Ruler;

// The label on screen: painted into an image by the printing renderer at
// the printer's resolution, then shown at the zoom (100 % is one printer dot
// per screen pixel), with the label's edge, the printer offset, a grid,
// the selection and its handles drawn around and over it. Mouse and keys
// become the editor's commands.
class LabelCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LabelCanvas(LabelEditor* editor, QWidget* parent = nullptr);

    void setFields(const report::LabelFields& fields, const QString& workingDirectory);
    void setResolution(int dpi);
    int resolution() const { return m_dpi; }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    // The whole label in view; it stays fitted as the canvas changes its
    // size until another zoom is chosen.
    void zoomToFit();

    void setGridVisible(bool on);
    bool gridVisible() const { return m_grid; }
    void setSnap(bool on) { m_snap = on; }
    bool snap() const { return m_snap; }
    static constexpr double kGridMm = 0.5;

    // The label as the renderer painted it for the current preview data,
    // and what it left out.
    const QImage& labelImage() const { return m_image; }
    const QStringList& problems() const { return m_problems; }
    // Where the label's top left corner lies in the viewport.
    QPoint labelOrigin() const;
    double pixelsPerMm() const;
    QPointF toMm(QPointF viewportPoint) const;
    QPointF toViewport(QPointF mm) const;

signals:
    void zoomChanged(double zoom);
    void problemsChanged(const QStringList& problems);
    void pointerAt(QPointF mm, bool onLabel);
    // A text or barcode was double-clicked: its content is to be edited.
    void contentEditRequested(int element);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { None, Move, Resize, LineEnd, Rubber };
    // Handles: 0..7 around a box (clockwise from top left); 0 and 1 the ends
    // of a line.
    int handleAt(QPointF viewportPoint, int element) const;
    QList<QRectF> handleRects(int element) const;
    int elementAt(QPointF viewportPoint) const;
    QRectF viewportRect(const QRectF& mm) const;
    double snapped(double mm) const;
    void rerender();
    void updateScrollBars();

    LabelEditor* m_editor;
    report::LabelFields m_fields;
    QString m_dir;
    int m_dpi = 203;
    double m_zoom = 1.0;
    bool m_fitted = false; // zoomToFit holds until another zoom is chosen
    bool m_grid = true;
    bool m_snap = true;
    QImage m_image;
    QStringList m_problems;
    Ruler* m_top;
    Ruler* m_left;

    Drag m_drag = Drag::None;
    QPointF m_pressMm;
    QPoint m_pressViewport;
    QRect m_rubber;
    int m_dragElement = -1;
    int m_dragHandle = -1;
    QRectF m_dragStartBounds;
    TemplateState m_before;
    QList<int> m_selectionAtPress;
};

// A ruler in millimetres along the canvas's top or left edge.
class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(LabelCanvas* canvas, Qt::Orientation orientation);
    static constexpr int kBreadth = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LabelCanvas* m_canvas;
    Qt::Orientation m_orientation;
};

} // namespace designer
