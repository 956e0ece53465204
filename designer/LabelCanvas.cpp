/*
 * Shows a label template as the rendered image the printer would get and lets the user select,
 * move, resize and drop elements on it, with rulers along the top and left. The canvas keeps no
 * template of its own: mouse and key input goes to the LabelEditor and its document, whose changed
 * signal leads back to rerender() and a new image. Elements are held in millimetres and the mouse
 * works in viewport pixels; labelOrigin() and pixelsPerMm() link the two for painting, hit tests
 * and rulers alike. A drag starts from a copy of the state taken at the press, is shown through
 * preview() and becomes one undo step at the release.
 */
#include "designer/LabelCanvas.h"

#include "designer/LabelImage.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace designer {

namespace {

// updateScrollBars, labelOrigin and zoomToFit all count this margin on both sides, so scroll
// range, position and fit agree.
constexpr int kMargin = 24; // screen pixels around the label
constexpr int kHandle = 7; // handle square, screen pixels
// Has to stay in ascending order: zoomIn takes the first step above the current zoom, zoomOut the
// last one below it.
const double kZoomSteps[] = {0.1, 0.15, 0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8};

const QColor kSelection(0, 90, 200);
const QColor kOffset(230, 120, 0);
const QColor kOutside(220, 0, 0);

// Projects p onto the line through a and b and clamps the result to the segment. For a (0,0), b
// (10,0) and p (5,3), t is 0.5, the nearest point (5,0) and the distance 3. If both ends coincide,
// len2 is 0 and t stays 0, which avoids a division by zero and measures the distance to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

} // namespace

// The rulers are children of the canvas, not of the viewport, and lie in the strip that the
// viewport margins keep free. They must exist before rerender() runs at the end, as it updates
// them.
LabelCanvas::LabelCanvas(LabelEditor* editor, QWidget* parent)
    : QAbstractScrollArea(parent), m_editor(editor), m_top(new Ruler(this, Qt::Horizontal)),
      m_left(new Ruler(this, Qt::Vertical))
{
    setViewportMargins(Ruler::kBreadth, Ruler::kBreadth, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setAccessibleName(QStringLiteral("Etikett"));
    // The text names the distances that keyPressEvent moves by, kGridMm and 5 mm, so it has to
    // change together with them.
    setAccessibleDescription(QStringLiteral("Zeichenfläche: Pfeiltasten verschieben die Auswahl um 0,5 mm, "
                                            "mit Umschalt um 5 mm; Entf löscht"));
    connect(editor->document(), &TemplateDocument::changed, this, &LabelCanvas::rerender);
    // A new selection changes what is drawn over the image but not the image itself, so a repaint
    // is enough.
    connect(editor, &LabelEditor::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    rerender();
}

void LabelCanvas::setFields(const report::LabelFields& fields, const QString& workingDirectory)
{
    m_fields = fields;
    m_dir = workingDirectory;
    rerender();
}

void LabelCanvas::setResolution(int dpi)
{
    // Zero and negative values are refused because toMm divides by pixelsPerMm, which is
    // proportional to the resolution.
    if (dpi == m_dpi || dpi <= 0)
        return;
    m_dpi = dpi;
    rerender();
}

void LabelCanvas::rerender()
{
    QStringList problems;
    m_image = LabelImage::render(m_editor->document()->labelTemplate(), m_fields, m_dir, m_dpi, &problems);
    // rerender runs at each change of the document, so listeners are told only when the list of
    // problems differs from the last one.
    if (problems != m_problems) {
        m_problems = problems;
        emit problemsChanged(m_problems);
    }
    updateScrollBars();
    viewport()->update();
    m_top->update();
    m_left->update();
}

// One image pixel is one printer dot, so dots per millimetre times zoom gives screen pixels per
// millimetre: 254 dpi at zoom 0.5 gives 5.
double LabelCanvas::pixelsPerMm() const { return m_dpi / 25.4 * m_zoom; }

void LabelCanvas::setZoom(double zoom)
{
    // A zoom set by hand ends the fit to the window, even when the value turns out unchanged.
    // zoomToFit therefore sets the flag again after its call.
    m_fitted = false;
    // The limits are wider than kZoomSteps, so a fit may end below 0.1 or above 8.
    zoom = qBound(0.05, zoom, 16.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    updateScrollBars();
    viewport()->update();
    m_top->update();
    m_left->update();
    emit zoomChanged(m_zoom);
}

void LabelCanvas::zoomIn()
{
    for (double step : kZoomSteps) {
        // The small tolerance keeps a zoom that already equals a step from finding that same step
        // again. From 0.4 the next is 0.5; from 8 upwards there is none and nothing changes.
        if (step > m_zoom + 1e-6) {
            setZoom(step);
            return;
        }
    }
}

void LabelCanvas::zoomOut()
{
    double next = kZoomSteps[0];
    for (double step : kZoomSteps) {
        // The loop runs through the whole list, so the last step below the zoom remains: from 1.1
        // it is 1.
        if (step < m_zoom - 1e-6)
            next = step;
    }
    setZoom(next);
}

void LabelCanvas::zoomToFit()
{
    // Set before the early return, so that a fit asked for while the viewport has no usable size
    // is made up for by a later resizeEvent.
    m_fitted = true;
    const QSize area = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    if (m_image.isNull() || area.width() <= 0 || area.height() <= 0)
        return;
    // The tighter direction decides. An 800 x 400 image in a 448 x 448 viewport has 400 x 400 left
    // inside the margins, so the zoom is the smaller of 0.5 and 1.
    setZoom(qMin(double(area.width()) / m_image.width(), double(area.height()) / m_image.height()));
    // setZoom has just cleared the flag; without this line the next resize would no longer refit.
    m_fitted = true;
}

// Affects the drawn lines alone; whether positions snap is decided by m_snap in snapped().
void LabelCanvas::setGridVisible(bool on)
{
    m_grid = on;
    viewport()->update();
}

void LabelCanvas::updateScrollBars()
{
    // The range is what sticks out of the view, margins included. An image 1000 pixels wide at
    // zoom 1 in a 600 pixel view gives 1048 - 600 = 448; scrolled to the end, the label's right
    // edge is at 24 - 448 + 1000 = 576, one margin before the view's edge.
    const QSize shown(qRound(m_image.width() * m_zoom) + 2 * kMargin, qRound(m_image.height() * m_zoom) + 2 * kMargin);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, shown.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, qMax(0, shown.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

// Viewport position of the label's top left corner, worked out for each axis by itself, so a wide,
// low label can scroll sideways and still be centred vertically. A 500 pixel label in a 600 pixel
// view starts at 50. The size is rounded as in updateScrollBars and paintEvent; the three have to
// match.
QPoint LabelCanvas::labelOrigin() const
{
    // Centred while the label fits, else scrolled.
    const QSize shown(qRound(m_image.width() * m_zoom), qRound(m_image.height() * m_zoom));
    const QSize view = viewport()->size();
    const int x = shown.width() + 2 * kMargin <= view.width() ? (view.width() - shown.width()) / 2
                                                              : kMargin - horizontalScrollBar()->value();
    const int y = shown.height() + 2 * kMargin <= view.height() ? (view.height() - shown.height()) / 2
                                                                : kMargin - verticalScrollBar()->value();
    return QPoint(x, y);
}

// The inverse of toViewport. The result is neither rounded nor limited, so points left of or above
// the label come out negative.
QPointF LabelCanvas::toMm(QPointF p) const { return (p - QPointF(labelOrigin())) / pixelsPerMm(); }

QPointF LabelCanvas::toViewport(QPointF mm) const { return QPointF(labelOrigin()) + mm * pixelsPerMm(); }

QRectF LabelCanvas::viewportRect(const QRectF& mm) const
{
    return QRectF(toViewport(mm.topLeft()), toViewport(mm.bottomRight()));
}

double LabelCanvas::snapped(double mm) const { return m_snap ? std::round(mm / kGridMm) * kGridMm : roundMm(mm); }

void LabelCanvas::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect r = viewport()->geometry();
    // Each ruler starts level with the viewport and has its length, so a viewport coordinate can
    // be used in the ruler unchanged. Ruler::paintEvent depends on this.
    m_top->setGeometry(r.left(), r.top() - Ruler::kBreadth, r.width(), Ruler::kBreadth);
    m_left->setGeometry(r.left() - Ruler::kBreadth, r.top(), Ruler::kBreadth, r.height());
    if (m_fitted)
        zoomToFit();
    // Needed after a fit too: setZoom returns early when the zoom stays the same, yet the page
    // size of the bars has changed with the view.
    updateScrollBars();
}

// No pixels are shifted. labelOrigin reads the bars' values, so a full repaint puts everything in
// its new place.
void LabelCanvas::scrollContentsBy(int, int)
{
    viewport()->update();
    m_top->update();
    m_left->update();
}

void LabelCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(160, 160, 160));
    const QPoint origin = labelOrigin();
    const QSize shown(qRound(m_image.width() * m_zoom), qRound(m_image.height() * m_zoom));
    const QRect labelRect(origin, shown);

    // What the printer gets, dot for dot at 100 %.
    if (shown == m_image.size()) {
        p.drawImage(origin, m_image);
    } else {
        // Smoothing is used when shrinking, where dots would otherwise drop out; enlarged dots
        // keep their hard edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0);
        p.drawImage(labelRect, m_image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // The label's edge, just outside the label.
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one pixel pen reaches one pixel beyond the rectangle's width and height, so
    // only the left and top sides need moving to keep all four lines off the image.
    p.drawRect(labelRect.adjusted(-1, -1, 0, 0));

    const TemplateState& state = m_editor->document()->state();
    const double ppm = pixelsPerMm();

    if (m_grid) {
        // Lines of the snap grid where they are far enough apart to see;
        // otherwise every millimetre, or every fifth.
        double step = kGridMm;
        // Widens the step until lines are at least 8 pixels apart. At 2 pixels per mm, a grid of
        // 0.5 mm goes to 1 mm (2 pixels) and then to 5 mm (10 pixels); beyond 5 mm the step
        // doubles.
        while (step * ppm < 8)
            step = step < 1 ? 1 : step < 5 ? 5 : step * 2;
        p.setPen(QPen(QColor(0, 110, 255, 45), 0));
        for (double x = step; x < state.page.width.value(); x += step)
            p.drawLine(QPointF(origin.x() + x * ppm, origin.y()), QPointF(origin.x() + x * ppm, labelRect.bottom()));
        for (double y = step; y < state.page.height.value(); y += step)
            p.drawLine(QPointF(origin.x(), origin.y() + y * ppm), QPointF(labelRect.right(), origin.y() + y * ppm));
    }

    if (state.page.offsetX.value() != 0 || state.page.offsetY.value() != 0) {
        // The shift the offset gives everything printed.
        const QRectF shifted =
            QRectF(labelRect).translated(state.page.offsetX.value() * ppm, state.page.offsetY.value() * ppm);
        p.setPen(QPen(kOffset, 0, Qt::DashLine));
        p.drawRect(shifted);
        p.drawText(shifted.topLeft() + QPointF(4, -4), QStringLiteral("Druckerversatz"));
    }

    // Elements over the label's edge where they print: outlined in red.
    for (int i : m_editor->outsideLabel()) {
        p.setPen(QPen(kOutside, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewportRect(boundsMm(state.element(i))).adjusted(-2, -2, 2, 2));
    }

    // Selection and handles.
    const QList<int> selection = m_editor->selection();
    for (int i : selection) {
        const QRectF r = viewportRect(boundsMm(state.element(i))).adjusted(-1, -1, 1, 1);
        p.setPen(QPen(kSelection, 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
    // Handles appear for a single selected element, which is also the case in which
    // mousePressEvent looks for them.
    if (selection.size() == 1) {
        p.setPen(QPen(Qt::white, 0));
        p.setBrush(kSelection);
        for (const QRectF& h : handleRects(selection.first()))
            p.drawRect(h);
    }

    if (m_drag == Drag::Rubber) {
        p.setPen(QPen(kSelection, 0, Qt::DashLine));
        p.setBrush(QColor(0, 90, 200, 30));
        // The band has a negative width or height when pulled left or up, hence normalized().
        p.drawRect(m_rubber.normalized());
    }
}

// The order of the squares is a contract with mouseMoveEvent. For a box they run clockwise from 0
// at the top left to 7 at the middle of the left side; for a line, 0 and 1 are the end numbers
// that lineEnd and setLineEnd take. An index outside the list gives no handles.
QList<QRectF> LabelCanvas::handleRects(int element) const
{
    const TemplateState& state = m_editor->document()->state();
    if (element < 0 || element >= state.elementCount())
        return {};
    const report::LabelElement& e = state.element(element);
    auto square = [](QPointF c) { return QRectF(c.x() - kHandle / 2.0, c.y() - kHandle / 2.0, kHandle, kHandle); };
    if (isLine(e))
        return {square(toViewport(lineEnd(e, 0))), square(toViewport(lineEnd(e, 1)))};
    const QRectF r = viewportRect(boundsMm(e));
    const QPointF c = r.center();
    return {square(r.topLeft()),     square({c.x(), r.top()}),    square(r.topRight()),   square({r.right(), c.y()}),
            square(r.bottomRight()), square({c.x(), r.bottom()}), square(r.bottomLeft()), square({r.left(), c.y()})};
}

int LabelCanvas::handleAt(QPointF point, int element) const
{
    const QList<QRectF> handles = handleRects(element);
    for (int i = 0; i < handles.size(); ++i) {
        // Two extra pixels on each side make the 7 pixel square easier to hit. Where handles of a
        // tiny element overlap, the lowest index wins.
        if (handles.at(i).adjusted(-2, -2, 2, 2).contains(point))
            return i;
    }
    return -1;
}

// Searches from the end of the list, so of two overlapping elements the later one is found.
// Returns -1 when nothing is hit.
int LabelCanvas::elementAt(QPointF point) const
{
    const TemplateState& state = m_editor->document()->state();
    for (int i = state.elementCount() - 1; i >= 0; --i) {
        const report::LabelElement& e = state.element(i);
        if (isLine(e)) {
            // A line is measured by its distance, not its box, since the box of a slanting line
            // covers much empty area.
            if (distanceToSegment(point, toViewport(lineEnd(e, 0)), toViewport(lineEnd(e, 1))) <= 4)
                return i;
        } else if (viewportRect(boundsMm(e)).adjusted(-2, -2, 2, 2).contains(point)) {
            return i;
        }
    }
    return -1;
}

void LabelCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int hit = event->button() == Qt::LeftButton ? elementAt(event->position()) : -1;
    const TemplateState& state = m_editor->document()->state();
    if (hit < 0 || hit >= state.elementCount() || !hasContent(state.element(hit))) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // With no drag under way, the release that follows the double click commits nothing.
    m_drag = Drag::None;
    m_editor->setSelection({hit});
    event->accept();
    emit contentEditRequested(hit);
}

void LabelCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    m_pressViewport = at.toPoint();
    m_pressMm = toMm(at);
    // The state all moves of this drag start from, and the one commitPreview gets at the release.
    m_before = m_editor->document()->state();
    m_selectionAtPress = m_editor->selection();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;

    // Handles are tried before elements because they reach beyond their element's box and may lie
    // over a neighbour. With Ctrl held they are skipped, so the click toggles the selection.
    const int chosen = m_editor->single();
    if (!ctrl && chosen >= 0) {
        const int handle = handleAt(at, chosen);
        if (handle >= 0) {
            m_drag = isLine(m_before.element(chosen)) ? Drag::LineEnd : Drag::Resize;
            m_dragElement = chosen;
            m_dragHandle = handle;
            m_dragStartBounds = boundsMm(m_before.element(chosen));
            return;
        }
    }
    const int hit = elementAt(at);
    if (hit < 0) {
        // With Ctrl the selection stays, and the band adds to it.
        if (!ctrl)
            m_editor->setSelection({});
        m_drag = Drag::Rubber;
        m_rubber = QRect(m_pressViewport, m_pressViewport);
        return;
    }
    QList<int> selection = m_editor->selection();
    if (ctrl) {
        if (selection.contains(hit))
            selection.removeAll(hit);
        else
            selection.append(hit);
        m_editor->setSelection(selection);
        m_drag = Drag::None;
        return;
    }
    // Pressing an element that is already selected keeps the whole selection, so that several can
    // be dragged together.
    if (!selection.contains(hit))
        m_editor->setSelection({hit});
    m_drag = Drag::Move;
    m_dragElement = hit;
    m_dragStartBounds = boundsMm(m_before.element(hit));
}

void LabelCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const QPointF mm = toMm(at);
    const TemplateState& state = m_editor->document()->state();
    emit pointerAt(mm, mm.x() >= 0 && mm.y() >= 0 && mm.x() <= state.page.width.value() &&
                           mm.y() <= state.page.height.value());
    // Mouse tracking is on, so moves arrive without a button too; they serve the pointer display
    // above and end here.
    if (!(event->buttons() & Qt::LeftButton) || m_drag == Drag::None)
        return;

    if (m_drag == Drag::Rubber) {
        m_rubber = QRect(m_pressViewport, at.toPoint());
        // The selection is built anew at each move, so an element the band has left again drops
        // out.
        QList<int> selection = (event->modifiers() & Qt::ControlModifier) ? m_selectionAtPress : QList<int>();
        const QRectF band = QRectF(m_rubber.normalized());
        for (int i = 0; i < state.elementCount(); ++i) {
            // Touching the box is enough. The extra pixel gives a level or upright line's box,
            // which has no height or width, an area that can intersect.
            if (band.intersects(viewportRect(boundsMm(state.element(i))).adjusted(-1, -1, 1, 1)))
                selection.append(i);
        }
        m_editor->setSelection(selection);
        viewport()->update();
        return;
    }

    const QPointF delta = mm - m_pressMm;
    if (m_drag == Drag::Move) {
        // A press that wanders less than 3 pixels, across and down added together, counts as a
        // click and moves nothing.
        if ((at.toPoint() - m_pressViewport).manhattanLength() < 3)
            return;
        // The grabbed element's corner lands on the grid; the rest follow.
        const double dx = snapped(m_dragStartBounds.left() + delta.x()) - m_dragStartBounds.left();
        // The corner is snapped, not the distance: on a 0.5 mm grid, a top edge at 10.2 pulled
        // down by 1.2 lands on 11.5, so dy is 1.3. All selected elements move by that same amount
        // and keep their spacing.
        const double dy = snapped(m_dragStartBounds.top() + delta.y()) - m_dragStartBounds.top();
        // The distance is measured from the press, so it has to be applied to the state at the
        // press; applied to the previewed state, it would add up with every mouse event.
        TemplateState moved = m_before;
        for (int i : m_editor->selection())
            moveBy(moved.element(i), dx, dy);
        m_editor->document()->preview(moved);
    } else if (m_drag == Drag::LineEnd) {
        TemplateState moved = m_before;
        setLineEnd(moved.element(m_dragElement), m_dragHandle, QPointF(snapped(mm.x()), snapped(mm.y())));
        m_editor->document()->preview(moved);
    } else if (m_drag == Drag::Resize) {
        QRectF r = m_dragStartBounds;
        const double x = snapped(mm.x());
        const double y = snapped(mm.y());
        const int h = m_dragHandle;
        // Each handle moves the edges it lies on, so a corner such as 0 meets two of these
        // conditions, left and top. The opposite edge stays put and limits the movement to leave
        // at least one grid step: with the right edge at 20 and a 0.5 mm grid, the left edge stops
        // at 19.5, so the box cannot turn inside out.
        if (h == 0 || h == 6 || h == 7)
            r.setLeft(qMin(x, r.right() - kGridMm));
        if (h == 2 || h == 3 || h == 4)
            r.setRight(qMax(x, r.left() + kGridMm));
        if (h == 0 || h == 1 || h == 2)
            r.setTop(qMin(y, r.bottom() - kGridMm));
        if (h == 4 || h == 5 || h == 6)
            r.setBottom(qMax(y, r.top() + kGridMm));
        TemplateState resized = m_before;
        setBounds(resized.element(m_dragElement), r);
        m_editor->document()->preview(resized);
    }
}

void LabelCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Drag drag = m_drag;
    // Cleared before the commit, so that nothing called from there finds a drag still going on.
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        m_editor->document()->commitPreview(m_editor->stepName(QStringLiteral("Verschieben"), m_editor->selection()),
                                            m_before);
        break;
    case Drag::Resize:
        m_editor->document()->commitPreview(
            m_editor->stepName(QStringLiteral("Größe ändern"), QList<int>{m_dragElement}), m_before);
        break;
    case Drag::LineEnd:
        // The name compares the line at the press with the line as previewed, which at this point
        // is the document's current state.
        m_editor->document()->commitPreview(
            lineEndStepName(m_before.element(m_dragElement), m_editor->document()->state().element(m_dragElement)),
            m_before);
        break;
    // The selection was already set during the moves; the repaint removes the band.
    case Drag::Rubber: viewport()->update(); break;
    case Drag::None: break;
    }
}

void LabelCanvas::keyPressEvent(QKeyEvent* event)
{
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 5.0 : kGridMm;
    switch (event->key()) {
    case Qt::Key_Left: m_editor->move(-step, 0, true); break;
    case Qt::Key_Right: m_editor->move(step, 0, true); break;
    case Qt::Key_Up: m_editor->move(0, -step, true); break;
    case Qt::Key_Down: m_editor->move(0, step, true); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: m_editor->remove(); break;
    case Qt::Key_Escape: m_editor->setSelection({}); break;
    case Qt::Key_Plus:
        if (event->modifiers() & Qt::ControlModifier)
            zoomIn();
        break;
    case Qt::Key_Minus:
        if (event->modifiers() & Qt::ControlModifier)
            zoomOut();
        break;
    // Returns without accepting, so that keys not handled here are left to the base class.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void LabelCanvas::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One zoom step per wheel event, however far the wheel turned; a purely sideways turn
        // changes nothing but is still consumed.
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void LabelCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // Takes text that begins with an opening brace, the way placeholders such as {VTOUR} are
    // written; other text is refused.
    if (event->mimeData()->hasText() && event->mimeData()->text().startsWith(u'{'))
        event->acceptProposedAction();
}

void LabelCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt asks again while the pointer moves, so the same test is repeated here.
    if (event->mimeData()->hasText() && event->mimeData()->text().startsWith(u'{'))
        event->acceptProposedAction();
}

void LabelCanvas::dropEvent(QDropEvent* event)
{
    const QPointF mm = toMm(viewport()->mapFrom(this, event->position().toPoint()));
    // A negative result means no element was added, and the drop is then not reported as accepted.
    if (m_editor->addField(event->mimeData()->text(), QPointF(snapped(mm.x()), snapped(mm.y()))) >= 0)
        event->acceptProposedAction();
}

// ---------------------------------------------------------------- ruler

Ruler::Ruler(LabelCanvas* canvas, Qt::Orientation orientation)
    : QWidget(canvas), m_canvas(canvas), m_orientation(orientation)
{
    setAccessibleName(orientation == Qt::Horizontal ? QStringLiteral("Lineal oben") : QStringLiteral("Lineal links"));
}

void Ruler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 240));
    p.setPen(QColor(90, 90, 90));
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double ppm = m_canvas->pixelsPerMm();
    const QPoint origin = m_canvas->labelOrigin();
    // Where 0 mm lies along this ruler. It can be negative once the label is scrolled.
    const double start = horizontal ? origin.x() : origin.y();
    const int length = horizontal ? width() : height();
    // Numbers every 10 mm, or more when they would crowd.
    int numbered = 10;
    // At 2 pixels per mm, 10 mm would take 20 pixels, so numbers come every 20 mm, 40 pixels
    // apart.
    while (numbered * ppm < 30)
        numbered *= 2;
    // The visible range, rounded outwards. With the label's edge at 50 and 4 pixels per mm it
    // begins at -13, so the scale goes on with negative numbers before the label.
    const int firstMm = int(std::floor(-start / ppm));
    const int lastMm = int(std::ceil((length - start) / ppm));
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    for (int mm = firstMm; mm <= lastMm; ++mm) {
        const double at = start + mm * ppm;
        int tick = 0;
        // Full ticks at the numbers, half ticks every 5 mm and quarter ticks every millimetre, the
        // smaller ones left out once they would stand too close: single millimetres need 3 pixels
        // each. When numbers come every 20 mm, the 10 mm marks between them get half ticks.
        if (mm % numbered == 0)
            tick = kBreadth;
        else if (mm % 5 == 0 && ppm * 5 >= 4)
            tick = kBreadth / 2;
        else if (ppm >= 3)
            tick = kBreadth / 4;
        if (tick == 0)
            continue;
        // Ticks grow from the side that borders the viewport.
        if (horizontal)
            p.drawLine(QPointF(at, kBreadth - tick), QPointF(at, kBreadth));
        else
            p.drawLine(QPointF(kBreadth - tick, at), QPointF(kBreadth, at));
        if (mm % numbered == 0) {
            const QString label = QString::number(mm);
            if (horizontal) {
                p.drawText(QPointF(at + 2, 10), label);
            } else {
                // The left ruler's numbers are turned to read downwards; save and restore keep the
                // rotation from the ticks that follow.
                p.save();
                p.translate(10, at + 2);
                p.rotate(90);
                p.drawText(QPointF(0, 0), label);
                p.restore();
            }
        }
    }
    p.drawLine(horizontal ? QLine(0, kBreadth - 1, width(), kBreadth - 1)
                          : QLine(kBreadth - 1, 0, kBreadth - 1, height()));
}

} // namespace designer
