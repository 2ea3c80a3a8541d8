#pragma once

// The profile picture, and the colours and helpers of Qt Charts' lines the track shares.

#include "presentation/profile_series.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace drovik {

constexpr int minimumColumns = 100;
constexpr double valueMargin = 0.05; // of the span, above and below the values
constexpr double trackMargin = 0.05;
constexpr double minimumTrackSpanMetres = 10;
const QColor valueColour(31, 94, 170);
const QColor elevationColour(140, 110, 70);
const QColor heartRateColour(200, 30, 80);
const QColor extraColour(40, 140, 70);
const QColor stoppedColour(220, 60, 40, 90);
const QColor boundaryColour(90, 90, 90);
const QColor trackColour(185, 185, 185);
const QColor stretchColour(31, 94, 170);
const QColor crosshairColour(60, 60, 60, 160);
const QColor readoutBoxColour(255, 255, 255, 225); // light, the readout's text dark on it
const QColor stopMarkColour(200, 40, 30);
const QColor pauseMarkColour(110, 60, 160);
constexpr double stopMarkPixels = 6;  // half the width of a stop's mark
constexpr double stopHoverPixels = 5; // how near the pointer must come to a mark

// The text shown when the pointer is on a stop's mark.
QString StopText(const StopMark& mark);
void SetPoints(QXYSeries* line, const std::vector<ChartPoint>& points);
QLineSeries* LineOf(const std::vector<ChartPoint>& points, const QString& name, const QColor& colour,
                    qreal width);
QScatterSeries* MarkOf(const QString& name, const QColor& colour, qreal size);
// Ticks at round values (1, 2 or 5 times a power of ten) on a fixed range,
// about `ticks` of them, anchored at 0 so that they read as round numbers;
// labels of whole numbers ("%.0f") are never closer than 1.
void RoundTicks(QValueAxis* axis, double low, double high, int ticks, const char* format);
// Paces read as minutes and seconds, faster upwards, with at most `labels`
// ticks at a round number of seconds.
void LabelPaces(QCategoryAxis* axis, double low, double high, int labels);

// The profile picture: Qt Charts draws the lines and axes; the stopped
// stretches and the boundaries are painted over the plot area, so that a
// thousand stops cost one rectangle each and not a series each.
class ProfileChartView : public QChartView {
public:
    explicit ProfileChartView(QChart* chart) : QChartView(chart)
    {
        setRenderHint(QPainter::Antialiasing);
        setMouseTracking(true);
    }

    const std::vector<DistanceBand>* bands = nullptr;
    const std::vector<double>* boundaries = nullptr;
    const std::vector<StopMark>* stops = nullptr;
    QAbstractSeries* reference = nullptr;
    std::function<void(double)> onHover;
    std::function<void()> onLeave; // the pointer has left the plot

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        QChartView::drawForeground(painter, rect);
        if (reference == nullptr || bands == nullptr || boundaries == nullptr) {
            return;
        }
        const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
        const auto sceneX = [this](double x) {
            return chart()->mapToScene(chart()->mapToPosition(QPointF(x, 0), reference)).x();
        };
        painter->save();
        painter->setClipRect(plot);
        for (const DistanceBand& band : *bands) {
            const double left = sceneX(band.from);
            const double right = std::max(sceneX(band.to), left + 1);
            painter->fillRect(QRectF(left, plot.top(), right - left, plot.height()), stoppedColour);
        }
        QPen pen(boundaryColour);
        pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        for (double at : *boundaries) {
            const double x = sceneX(at);
            painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        // Each stop is a small triangle standing on the distance axis.
        if (stops != nullptr) {
            painter->setPen(Qt::NoPen);
            for (const StopMark& mark : *stops) {
                const double x = sceneX(mark.at);
                const QPointF corners[] = {QPointF(x, plot.bottom() - 2 * stopMarkPixels),
                                           QPointF(x - stopMarkPixels, plot.bottom()),
                                           QPointF(x + stopMarkPixels, plot.bottom())};
                painter->setBrush(mark.pause ? pauseMarkColour : stopMarkColour);
                painter->drawPolygon(corners, 3);
            }
        }
        if (hover && plot.contains(*hover)) {
            QPen cross(crosshairColour);
            cross.setWidthF(1);
            painter->setPen(cross);
            painter->drawLine(QPointF(hover->x(), plot.top()), QPointF(hover->x(), plot.bottom()));
            painter->drawLine(QPointF(plot.left(), hover->y()), QPointF(plot.right(), hover->y()));
            if (!readout.isEmpty()) {
                // Beside the crosshair, on whichever side the plot has room.
                const QFontMetricsF metrics(font());
                const QSizeF size(metrics.horizontalAdvance(readout) + 8, metrics.height() + 4);
                QPointF corner(hover->x() + 8, hover->y() - size.height() - 6);
                if (corner.x() + size.width() > plot.right()) {
                    corner.setX(hover->x() - 8 - size.width());
                }
                if (corner.y() < plot.top()) {
                    corner.setY(hover->y() + 6);
                }
                // Its own brush: the stop marks left theirs on the painter.
                const QRectF box(corner, size);
                painter->setPen(QPen(crosshairColour));
                painter->setBrush(readoutBoxColour);
                painter->drawRect(box);
                painter->setPen(palette().color(QPalette::WindowText));
                painter->drawText(box, Qt::AlignCenter, readout);
            }
        }
        painter->restore();
    }

public:
    // The stop whose mark is under `position` (view pixels), or null.
    const StopMark* StopAt(const QPoint& position) const
    {
        if (reference == nullptr || stops == nullptr) {
            return nullptr;
        }
        const QPointF scene = mapToScene(position);
        const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
        if (scene.y() < plot.bottom() - 2 * stopMarkPixels - stopHoverPixels ||
            scene.y() > plot.bottom() + stopHoverPixels) {
            return nullptr;
        }
        const StopMark* nearest = nullptr;
        double nearestPixels = stopMarkPixels + stopHoverPixels;
        for (const StopMark& mark : *stops) {
            const double x = chart()->mapToScene(chart()->mapToPosition(QPointF(mark.at, 0), reference)).x();
            if (std::abs(x - scene.x()) <= nearestPixels) {
                nearest = &mark;
                nearestPixels = std::abs(x - scene.x());
            }
        }
        return nearest;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QChartView::mouseMoveEvent(event);
        if (const StopMark* mark = StopAt(event->position().toPoint())) {
            QToolTip::showText(event->globalPosition().toPoint(), StopText(*mark), this);
        } else {
            QToolTip::hideText();
        }
        if (reference == nullptr || !onHover) {
            return;
        }
        const QPointF scene = mapToScene(event->position().toPoint());
        const QPointF at = chart()->mapFromScene(scene);
        if (chart()->plotArea().contains(at)) {
            hover = scene;
            onHover(chart()->mapToValue(at, reference).x());
        } else {
            Leave();
        }
        viewport()->update();
    }

    void leaveEvent(QEvent* event) override
    {
        QChartView::leaveEvent(event);
        Leave();
        viewport()->update();
    }

    // Nothing is pointed at: the readout must not keep telling of a point.
    void Leave()
    {
        const bool wasHovering = hover.has_value();
        hover.reset();
        readout.clear();
        if (wasHovering && onLeave) {
            onLeave();
        }
    }

public:
    std::optional<QPointF> hover; // the crosshair, in scene co-ordinates
    QString readout;              // what it reads
};

} // namespace drovik
