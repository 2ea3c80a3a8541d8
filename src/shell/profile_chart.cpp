// The profile picture: its lines, its axes and the helpers that fill them.
#include "shell/profile_chart.h"

#include "presentation/unit_format.h"
#include "shell/profile_view.h"

#include <QLabel>

#include <cstring>

namespace drovik {

QString StopText(const StopMark& mark)
{
    const QString duration = QString::fromStdString(FormatDuration(mark.duration, false));
    return mark.pause ? QStringLiteral("Pause %1 between segments: %2").arg(mark.number).arg(duration)
                      : QStringLiteral("Stop %1: %2").arg(mark.number).arg(duration);
}

void SetPoints(QXYSeries* line, const std::vector<ChartPoint>& points)
{
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const ChartPoint& point : points) {
        list.append(QPointF(point.x, point.y));
    }
    line->replace(list);
}

QLineSeries* LineOf(const std::vector<ChartPoint>& points, const QString& name, const QColor& colour,
                    qreal width)
{
    auto* line = new QLineSeries;
    line->setName(name);
    SetPoints(line, points);
    QPen pen(colour);
    pen.setWidthF(width);
    // A line one pixel wide is drawn by the painter's quick path for thin
    // lines; a wider one is stroked as a shape, which costs far more for
    // the thousands of points of a long activity.
    pen.setCosmetic(width <= 1);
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

void RoundTicks(QValueAxis* axis, double low, double high, int ticks, const char* format)
{
    axis->setRange(low, high);
    const double step = RoundTickStep(high - low, ticks, std::strcmp(format, "%.0f") == 0 ? 1 : 0);
    if (!(step > 0)) {
        return;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(format);
}

void LabelPaces(QCategoryAxis* axis, double low, double high, int labels)
{
    static const double stepsInMinutes[] = {0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    double step = stepsInMinutes[std::size(stepsInMinutes) - 1];
    for (double candidate : stepsInMinutes) {
        if ((high - low) / candidate <= labels) {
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

void ProfileView::DrawProfile()
{
    // An upright axis has room for a label every two lines of its height,
    // less the distance axis's labels and title; the labels are never so
    // close that the chart would cut them short.
    const int lineHeight = QFontMetrics(profileChart_->font()).height();
    const int labels = std::clamp((drawnHeight_ - 4 * lineHeight) / (2 * lineHeight), 2, 8);
    const QString valueTitle = QString::fromStdString(series_.valueTitle);

    ReadyProfileLines(valueTitle);

    distanceAxis_->setTitleText(QString::fromStdString(series_.distanceTitle));
    // A picture too short for both gives the labels the title's line: a
    // chart with no room for its labels cuts every one of them to "...".
    distanceAxis_->setTitleVisible(drawnHeight_ >= 7 * lineHeight);
    const double to = series_.to > series_.from ? series_.to : series_.from + 0.001;
    RoundTicks(distanceAxis_, series_.from, to, 8, "%g");

    ScaleValueAxis(labels);
    valueCaption_->setText(valueTitle);
    // Feet with miles, as the table's ascent.
    const QString elevationTitle = QString::fromStdString(series_.elevationTitle);
    elevationCaption_->setText(elevationTitle);
    elevations_->setName(elevationTitle);

    if (lines_.elevationRange) {
        const ValueRange range = AtLeastSpan(*lines_.elevationRange, leastElevationSpan);
        const double pad = (range.high - range.low) * valueMargin;
        RoundTicks(elevationAxis_, range.low - pad, range.high + pad, labels, "%.0f");
    }
    SetPoints(values_, lines_.values);
    SetPoints(elevations_, lines_.elevations);
    DrawChannelLines(labels);
    profileView_->reference = values_;
    profileView_->viewport()->update();
}

// The distance along the activity, with speed or pace on the left and
// elevation on the right. The lines and axes stay from one drawing to the
// next: the chart works out every line's outline again at every change
// of a range or of the points, so the lines are emptied first, the
// ranges set, and the points given last.
void ProfileView::ReadyProfileLines(const QString& valueTitle)
{
    if (values_ == nullptr) {
        values_ = LineOf({}, valueTitle, valueColour, 1);
        elevations_ = LineOf({}, tr("Elevation (m)"), elevationColour, 1);
        profileChart_->addSeries(elevations_);
        profileChart_->addSeries(values_);
        distanceAxis_ = new QValueAxis;
        elevationAxis_ = new QValueAxis;
        elevationAxis_->setTitleBrush(elevationColour);
        elevationAxis_->setLinePenColor(elevationColour);
        profileChart_->addAxis(distanceAxis_, Qt::AlignBottom);
        profileChart_->addAxis(elevationAxis_, Qt::AlignRight);
        values_->attachAxis(distanceAxis_);
        elevations_->attachAxis(distanceAxis_);
        elevations_->attachAxis(elevationAxis_);
    }
    values_->clear();
    elevations_->clear();
    values_->setName(valueTitle);
    const bool paces = !series_.showSpeed;
    if (valueAxis_ == nullptr || (qobject_cast<QCategoryAxis*>(valueAxis_) != nullptr) != paces) {
        if (valueAxis_ != nullptr) {
            values_->detachAxis(valueAxis_);
            profileChart_->removeAxis(valueAxis_);
            delete valueAxis_;
        }
        valueAxis_ = paces ? static_cast<QValueAxis*>(new QCategoryAxis) : new QValueAxis;
        valueAxis_->setTitleBrush(valueColour);
        valueAxis_->setLinePenColor(valueColour);
        profileChart_->addAxis(valueAxis_, Qt::AlignLeft);
        values_->attachAxis(valueAxis_);
    }
}

// The heart rate and the chosen channel, each on an axis of its own on the
// right, shown only where the activity records them.
void ProfileView::DrawChannelLines(int labels)
{
    struct Line {
        const std::vector<ChartPoint>& points;
        const std::optional<ValueRange>& range;
        QLineSeries*& line;
        QValueAxis*& axis;
        QLabel* caption;
        QString title;
        QColor colour;
    };
    const Line lines[] = {
        {lines_.heartRates, lines_.heartRateRange, heartRates_, heartRateAxis_, heartRateCaption_,
         tr("Heart rate (bpm)"), heartRateColour},
        {lines_.extras, lines_.extraRange, extras_, extraAxis_, extraCaption_,
         QString::fromStdString(series_.extraTitle), extraColour},
    };
    for (const Line& l : lines) {
        const bool any = l.range.has_value();
        l.caption->setText(l.title);
        l.caption->setVisible(any);
        if (!any) {
            if (l.line != nullptr) {
                l.line->clear();
                l.line->setVisible(false);
                l.axis->setVisible(false);
            }
            continue;
        }
        if (l.line == nullptr) {
            l.line = LineOf({}, l.title, l.colour, 1);
            profileChart_->addSeries(l.line);
            l.axis = new QValueAxis;
            l.axis->setTitleBrush(l.colour);
            l.axis->setLinePenColor(l.colour);
            profileChart_->addAxis(l.axis, Qt::AlignRight);
            l.line->attachAxis(distanceAxis_);
            l.line->attachAxis(l.axis);
        }
        l.line->clear();
        l.line->setName(l.title);
        l.line->setVisible(true);
        l.axis->setVisible(true);
        const ValueRange range = AtLeastSpan(*l.range, leastChannelSpan);
        const double pad = (range.high - range.low) * valueMargin;
        RoundTicks(l.axis, range.low - pad, range.high + pad, labels, "%.0f");
        SetPoints(l.line, l.points);
    }
}

// The left axis over the moving values with a margin: a speed axis reaches
// down to 0 at least, a pace axis never below 0; about `labels` labels.
void ProfileView::ScaleValueAxis(int labels)
{
    std::optional<ValueRange> range = lines_.valueRange;
    if (range) {
        // A steady pace or speed is a level line, not its rounding's jitter.
        range = AtLeastSpan(*range, leastValueShare * std::abs(range->low + range->high) / 2);
    }
    double low = range ? range->low : 0;
    double high = range ? range->high : 1;
    if (series_.showSpeed) {
        low = std::min(0.0, low);
    }
    const double margin = high > low ? (high - low) * valueMargin : 1;
    low = series_.showSpeed ? low : std::max(0.0, low - margin);
    high += margin;
    if (auto* paceAxis = qobject_cast<QCategoryAxis*>(valueAxis_)) {
        for (const QString& label : paceAxis->categoriesLabels()) {
            paceAxis->remove(label);
        }
        paceAxis->setRange(low, high);
        LabelPaces(paceAxis, low, high, labels);
    } else {
        RoundTicks(valueAxis_, low, high, labels, "%g");
    }
}

} // namespace drovik
