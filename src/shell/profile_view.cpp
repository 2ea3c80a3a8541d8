#include "shell/profile_view.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QSplitter>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include "presentation/unit_format.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace drovik {
namespace {

constexpr int minimumColumns = 100;
constexpr int stoppedBandPixels = 3;
constexpr double valueMargin = 0.05; // of the span, above and below the values
constexpr double trackMargin = 0.05;
constexpr double minimumTrackSpanMetres = 10;
const QColor valueColour(31, 94, 170);
const QColor elevationColour(140, 110, 70);
const QColor stoppedColour(220, 60, 40, 90);
const QColor boundaryColour(90, 90, 90);
const QColor trackColour(185, 185, 185);
const QColor stretchColour(31, 94, 170);
const QColor stopMarkColour(200, 40, 30);
const QColor pauseMarkColour(110, 60, 160);
constexpr double stopMarkPixels = 6;  // half the width of a stop's mark
constexpr double stopHoverPixels = 5; // how near the pointer must come to a mark

// The text shown when the pointer is on a stop's mark.
QString StopText(const StopMark& mark)
{
    const QString duration = QString::fromStdString(FormatDuration(mark.duration, false));
    return mark.pause ? QStringLiteral("Pause %1 between segments: %2").arg(mark.number).arg(duration)
                      : QStringLiteral("Stop %1: %2").arg(mark.number).arg(duration);
}

QLineSeries* LineOf(const std::vector<ChartPoint>& points, const QString& name, const QColor& colour,
                    qreal width)
{
    auto* line = new QLineSeries;
    line->setName(name);
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const ChartPoint& point : points) {
        list.append(QPointF(point.x, point.y));
    }
    line->replace(list);
    QPen pen(colour);
    pen.setWidthF(width);
    line->setPen(pen);
    return line;
}

QScatterSeries* MarkOf(const QString& name, const QColor& colour, qreal size)
{
    auto* mark = new QScatterSeries;
    mark->setName(name);
    mark->setColor(colour);
    mark->setBorderColor(Qt::black);
    mark->setMarkerSize(size);
    return mark;
}

// Ticks at round values (1, 2 or 5 times a power of ten) on a fixed range,
// about `ticks` of them, anchored at 0 so that they read as round numbers.
void RoundTicks(QValueAxis* axis, double low, double high, int ticks, const char* format)
{
    axis->setRange(low, high);
    const double span = high - low;
    if (!(span > 0)) {
        return;
    }
    const double rough = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= rough) {
            step = power * factor;
            break;
        }
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(format);
}

// Paces read as minutes and seconds, faster upwards, with ticks at a round
// number of seconds.
void LabelPaces(QCategoryAxis* axis, double low, double high)
{
    static const double stepsInMinutes[] = {0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    double step = stepsInMinutes[std::size(stepsInMinutes) - 1];
    for (double candidate : stepsInMinutes) {
        if ((high - low) / candidate <= 8) {
            step = candidate;
            break;
        }
    }
    axis->setStartValue(low);
    for (double tick = std::ceil(low / step) * step; tick <= high; tick += step) {
        const long seconds = std::lround(tick * 60);
        axis->append(QString::asprintf("%ld:%02ld", seconds / 60, seconds % 60), tick);
    }
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setReverse(true);
}

} // namespace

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
        const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
        if (chart()->plotArea().contains(at)) {
            onHover(chart()->mapToValue(at, reference).x());
        }
    }
};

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
        const int ticks = std::max(2, static_cast<int>(std::min(pixelsWide, pixelsHigh) / 60));
        RoundTicks(xAxis, centre.x() - spanX / 2, centre.x() + spanX / 2, ticks, "%.0f");
        RoundTicks(yAxis, centre.y() - spanY / 2, centre.y() + spanY / 2, ticks, "%.0f");
        fitting_ = false;
    }

private:
    bool fitting_ = false;
};

ProfileView::ProfileView(QWidget* parent) : QWidget(parent, Qt::Window)
{
    resize(1100, 520);
    profileChart_ = new QChart;
    trackChart_ = new QChart;
    profileView_ = new ProfileChartView(profileChart_);
    trackView_ = new TrackChartView(trackChart_);
    profileView_->bands = &bands_;
    profileView_->boundaries = &boundaries_;
    profileView_->stops = &series_.stops;
    profileView_->onHover = [this](double distance) { MarkTrackAt(distance); };
    connect(trackChart_, &QChart::plotAreaChanged, this, [this] { trackView_->FitAxes(); });

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(profileView_);
    splitter->addWidget(trackView_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* key = new QLabel(tr("Shaded: legs stopped under the moving threshold. Dashed: segment boundaries. "
                             "Triangles: the stops of the stop list (red) and pauses between segments "
                             "(purple); point at one for its duration."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(key);
}

ProfileView::~ProfileView() = default;

ProfileView::Source ProfileView::SourceOf(const WindowState& state)
{
    const LoadedFile& file = state.loadedFile;
    if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
        return {};
    }
    const Activity& activity = file.activities[static_cast<std::size_t>(state.selectedActivity)];
    return {activity.points.data(), activity.points.size(), state.selectedActivity, activity.resegmentLength};
}

bool ProfileView::Open(const WindowState& state, int stretch, const QString& label)
{
    ProfileSeries series;
    if (!BuildProfileSeries(state, stretch, series)) {
        return false;
    }
    series_ = std::move(series);
    stretch_ = stretch;
    label_ = label;
    source_ = SourceOf(state);
    setWindowTitle(tr("Profile - %1").arg(label));
    Draw();
    show();
    raise();
    activateWindow();
    return true;
}

void ProfileView::Follow(const WindowState& state)
{
    if (!isVisible()) {
        return;
    }
    if (!(SourceOf(state) == source_) || !BuildProfileSeries(state, stretch_, series_)) {
        close();
        return;
    }
    Draw();
}

void ProfileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!series_.distance.empty() && std::max(minimumColumns, profileView_->width()) != drawnColumns_) {
        Draw();
    }
}

void ProfileView::Draw()
{
    const int columns = std::max(minimumColumns, profileView_->width());
    drawnColumns_ = columns;
    // A stop shows at least three pixels wide, so that a short one is seen.
    bands_ = StoppedBands(series_, std::max(1, columns / stoppedBandPixels));
    boundaries_ = VisibleBoundaries(series_, columns);

    // The distance along the activity, with speed or pace on the left and
    // elevation on the right.
    profileChart_->removeAllSeries();
    for (QAbstractAxis* axis : profileChart_->axes()) {
        profileChart_->removeAxis(axis);
        delete axis;
    }
    QLineSeries* values = LineOf(ReduceToColumns(series_.distance, series_.value, series_.from, series_.to, columns),
                                 QString::fromStdString(series_.valueTitle), valueColour, 1.5);
    QLineSeries* elevations =
        LineOf(ReduceToColumns(series_.distance, series_.elevation, series_.from, series_.to, columns),
               tr("Elevation (m)"), elevationColour, 1.5);
    profileChart_->addSeries(elevations);
    profileChart_->addSeries(values);

    auto* distanceAxis = new QValueAxis;
    distanceAxis->setTitleText(QString::fromStdString(series_.distanceTitle));
    const double to = series_.to > series_.from ? series_.to : series_.from + 0.001;
    RoundTicks(distanceAxis, series_.from, to, 8, "%g");
    profileChart_->addAxis(distanceAxis, Qt::AlignBottom);

    const std::optional<ValueRange> range = MovingValueRange(series_);
    double low = range ? range->low : 0;
    double high = range ? range->high : 1;
    if (series_.showSpeed) {
        low = std::min(0.0, low);
    }
    const double margin = high > low ? (high - low) * valueMargin : 1;
    low = series_.showSpeed ? low : std::max(0.0, low - margin);
    high += margin;
    QValueAxis* valueAxis = nullptr;
    if (series_.showSpeed) {
        valueAxis = new QValueAxis;
        RoundTicks(valueAxis, low, high, 8, "%g");
    } else {
        auto* paceAxis = new QCategoryAxis;
        paceAxis->setRange(low, high);
        LabelPaces(paceAxis, low, high);
        valueAxis = paceAxis;
    }
    valueAxis->setTitleText(QString::fromStdString(series_.valueTitle));
    valueAxis->setLinePenColor(valueColour);
    profileChart_->addAxis(valueAxis, Qt::AlignLeft);

    auto* elevationAxis = new QValueAxis;
    elevationAxis->setTitleText(tr("Elevation (m)"));
    elevationAxis->setLinePenColor(elevationColour);
    if (!series_.elevation.empty()) {
        const auto [lowest, highest] = std::minmax_element(series_.elevation.begin(), series_.elevation.end());
        const double span = *highest - *lowest;
        const double pad = span > 0 ? span * valueMargin : 1;
        RoundTicks(elevationAxis, *lowest - pad, *highest + pad, 8, "%.0f");
    }
    profileChart_->addAxis(elevationAxis, Qt::AlignRight);

    values->attachAxis(distanceAxis);
    values->attachAxis(valueAxis);
    elevations->attachAxis(distanceAxis);
    elevations->attachAxis(elevationAxis);
    profileView_->reference = values;
    profileChart_->legend()->setAlignment(Qt::AlignTop);

    // The whole track faint, the stretch strong, its ends marked.
    trackChart_->removeAllSeries();
    for (QAbstractAxis* axis : trackChart_->axes()) {
        trackChart_->removeAxis(axis);
        delete axis;
    }
    const auto n = static_cast<std::int32_t>(series_.trackX.size());
    double west = 0;
    double east = 0;
    double south = 0;
    double north = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (std::isnan(series_.trackX[k]) || std::isnan(series_.trackY[k])) {
            continue;
        }
        west = std::min(west, series_.trackX[k]);
        east = std::max(east, series_.trackX[k]);
        south = std::min(south, series_.trackY[k]);
        north = std::max(north, series_.trackY[k]);
    }
    const double trackPixels = std::max(minimumColumns, std::max(trackView_->width(), trackView_->height()));
    const double cell = std::max(east - west, north - south) / trackPixels;
    const auto stretchCount = static_cast<std::int32_t>(series_.distance.size());
    QLineSeries* track =
        LineOf(ReducePath(series_.trackX, series_.trackY, 0, n, cell), tr("Track"), trackColour, 1.5);
    QLineSeries* stretch = LineOf(ReducePath(series_.trackX, series_.trackY, series_.firstPoint, stretchCount, cell),
                                  label_, stretchColour, 3);
    QScatterSeries* start = MarkOf(tr("Start"), QColor(40, 170, 60), 11);
    QScatterSeries* finish = MarkOf(tr("Finish"), QColor(210, 40, 40), 11);
    hoverMark_ = MarkOf(QString(), QColor(255, 160, 0), 9);
    if (stretchCount > 0) {
        const auto first = static_cast<std::size_t>(series_.firstPoint);
        const auto last = first + static_cast<std::size_t>(stretchCount) - 1;
        start->append(series_.trackX[first], series_.trackY[first]);
        finish->append(series_.trackX[last], series_.trackY[last]);
    }
    auto* eastAxis = new QValueAxis;
    eastAxis->setTitleText(tr("East (m)"));
    auto* northAxis = new QValueAxis;
    northAxis->setTitleText(tr("North (m)"));
    trackChart_->addAxis(eastAxis, Qt::AlignBottom);
    trackChart_->addAxis(northAxis, Qt::AlignLeft);
    for (QXYSeries* line : std::initializer_list<QXYSeries*>{track, stretch, start, finish, hoverMark_}) {
        trackChart_->addSeries(line);
        line->attachAxis(eastAxis);
        line->attachAxis(northAxis);
    }
    for (QLegendMarker* marker : trackChart_->legend()->markers(hoverMark_)) {
        marker->setVisible(false);
    }
    trackChart_->legend()->setAlignment(Qt::AlignTop);
    trackView_->xAxis = eastAxis;
    trackView_->yAxis = northAxis;
    trackView_->bounds = QRectF(QPointF(west, south), QPointF(east, north));
    trackView_->FitAxes();
    profileView_->viewport()->update();
}

QString ProfileView::StopTextAt(const QPoint& position) const
{
    const StopMark* mark = profileView_->StopAt(position);
    return mark != nullptr ? StopText(*mark) : QString();
}

QPoint ProfileView::StopMarkPosition(std::size_t index) const
{
    if (index >= series_.stops.size() || profileView_->reference == nullptr) {
        return {};
    }
    QChart* chart = profileView_->chart();
    const QPointF onAxis = chart->mapToPosition(QPointF(series_.stops[index].at, 0), profileView_->reference);
    const QRectF plot = chart->plotArea();
    return profileView_->mapFromScene(chart->mapToScene(QPointF(onAxis.x(), plot.bottom() - stopMarkPixels)));
}

void ProfileView::MarkTrackAt(double distance)
{
    if (hoverMark_ == nullptr || series_.distance.empty()) {
        return;
    }
    const auto found = std::lower_bound(series_.distance.begin(), series_.distance.end(), distance);
    const auto k = static_cast<std::size_t>(std::min(found - series_.distance.begin(),
                                                     static_cast<std::ptrdiff_t>(series_.distance.size() - 1)));
    const std::size_t i = static_cast<std::size_t>(series_.firstPoint) + k;
    hoverMark_->replace(QList<QPointF>{QPointF(series_.trackX[i], series_.trackY[i])});
}

} // namespace drovik
