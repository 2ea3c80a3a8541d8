#pragma once

// The track picture of the profile pane: the activity's shape, north up.

#include "shell/profile_builder.h"
#include "shell/profile_chart.h"

#include <QRectF>
#include <QSize>

#include <vector>

namespace drovik {

// The track picture keeps one metre as long east as north.
class TrackChartView : public QChartView {
public:
    explicit TrackChartView(QChart* chart) : QChartView(chart) { setRenderHint(QPainter::Antialiasing); }

    QValueAxis* xAxis = nullptr;
    QValueAxis* yAxis = nullptr;
    QRectF bounds; // of the track, metres

    void FitAxes()
    {
        if (xAxis == nullptr || yAxis == nullptr || fitting_) {
            return;
        }
        fitting_ = true;
        const QRectF plot = chart()->plotArea();
        const double pixelsWide = std::max<qreal>(plot.width(), 1);
        const double pixelsHigh = std::max<qreal>(plot.height(), 1);
        double spanX = std::max(bounds.width(), minimumTrackSpanMetres) * (1 + 2 * trackMargin);
        double spanY = std::max(bounds.height(), minimumTrackSpanMetres) * (1 + 2 * trackMargin);
        const double metresPerPixel = std::max(spanX / pixelsWide, spanY / pixelsHigh);
        spanX = metresPerPixel * pixelsWide;
        spanY = metresPerPixel * pixelsHigh;
        const QPointF centre = bounds.center();
        const QRectF fitted(centre.x() - spanX / 2, centre.y() - spanY / 2, spanX, spanY);
        // New ranges give new labels, whose width moves the plot area, which
        // asks for new ranges again: without a limit the two would take
        // turns for ever. Each new picture or size is fitted twice at most,
        // and a range that is already set is not set again (each costs a
        // new outline of every line).
        const bool newPicture = xAxis != fittedX_ || yAxis != fittedY_ || size() != fittedSize_ ||
                                bounds != fittedBounds_;
        if (newPicture) {
            fits_ = 0;
        }
        if (fitted == fitted_ || fits_ >= maximumFits) {
            fitting_ = false;
            return;
        }
        ++fits_;
        fitted_ = fitted;
        fittedX_ = xAxis;
        fittedY_ = yAxis;
        fittedSize_ = size();
        fittedBounds_ = bounds;
        const int ticks = std::max(2, static_cast<int>(std::min(pixelsWide, pixelsHigh) / 60));
        RoundTicks(xAxis, fitted.left(), fitted.right(), ticks, "%.0f");
        RoundTicks(yAxis, fitted.top(), fitted.bottom(), ticks, "%.0f");
        fitting_ = false;
    }

private:
    static constexpr int maximumFits = 2;
    bool fitting_ = false;
    int fits_ = 0;
    QRectF fitted_;
    QRectF fittedBounds_;
    QSize fittedSize_;
    const QValueAxis* fittedX_ = nullptr;
    const QValueAxis* fittedY_ = nullptr;
};

} // namespace drovik
