#include "shell/profile_view.h"

#include "presentation/unit_format.h"
#include "shell/settings_store.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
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
const QColor heartRateColour(200, 30, 80);
const QColor extraColour(40, 140, 70);
const QColor stoppedColour(220, 60, 40, 90);
const QColor boundaryColour(90, 90, 90);
const QColor trackColour(185, 185, 185);
const QColor stretchColour(31, 94, 170);
const QColor crosshairColour(60, 60, 60, 160);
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

// Ticks at round values (1, 2 or 5 times a power of ten) on a fixed range,
// about `ticks` of them, anchored at 0 so that they read as round numbers;
// labels of whole numbers ("%.0f") are never closer than 1.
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

// Paces read as minutes and seconds, faster upwards, with at most `labels`
// ticks at a round number of seconds.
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

// A line of text that ends in "..." where the room left is too short, and
// never asks for more room than a few characters.
class ElidedLine final : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The box round the track's positions, in planar metres, the origin always
// inside it; a point without a position is passed over.
struct TrackBounds {
    double west = 0;
    double east = 0;
    double south = 0;
    double north = 0;
};

TrackBounds TrackBoundsOf(const std::vector<double>& trackX, const std::vector<double>& trackY)
{
    TrackBounds bounds;
    const auto n = static_cast<std::int32_t>(trackX.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (std::isnan(trackX[k]) || std::isnan(trackY[k])) {
            continue;
        }
        bounds.west = std::min(bounds.west, trackX[k]);
        bounds.east = std::max(bounds.east, trackX[k]);
        bounds.south = std::min(bounds.south, trackY[k]);
        bounds.north = std::max(bounds.north, trackY[k]);
    }
    return bounds;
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
                const QRectF box(corner, size);
                painter->fillRect(box, QColor(255, 255, 255, 225));
                painter->setPen(QPen(crosshairColour));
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

ProfileView::ProfileView(QWidget* parent) : QWidget(parent)
{
    BuildCharts();
    QHBoxLayout* header = BuildHeader();
    QSplitter* pictures = BuildPictures();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(pictures, 1);
    SizeCharts();
    SetSmoothing(defaultSmoothingSeconds);
}

// The two pictures and their views.
void ProfileView::BuildCharts()
{
    profileChart_ = new QChart;
    trackChart_ = new QChart;
    profileView_ = new ProfileChartView(profileChart_);
    trackView_ = new TrackChartView(trackChart_);
    profileView_->setObjectName(QStringLiteral("profileChart"));
    trackView_->setObjectName(QStringLiteral("trackChart"));
    profileView_->bands = &bands_;
    profileView_->boundaries = &boundaries_;
    profileView_->stops = &series_.stops;
    profileView_->onHover = [this](double distance) { HoverAt(distance); };
    profileView_->onLeave = [this] { LeaveChart(); };
    // The axis titles tell the lines apart by their colours; the track's key
    // is said under the pictures. Legends would only take room.
    profileChart_->legend()->hide();
    trackChart_->legend()->hide();
    connect(trackChart_, &QChart::plotAreaChanged, this, [this] { trackView_->FitAxes(); });
    // Nothing in the pictures takes the keyboard: the pane's keys are its list and button.
    profileView_->setFocusPolicy(Qt::NoFocus);
    trackView_->setFocusPolicy(Qt::NoFocus);
}

// The line over the pictures: the stretch's title, the readout, the
// smoothing list and the button that closes the pane.
QHBoxLayout* ProfileView::BuildHeader()
{
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("profileTitle"));
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    auto* smoothingLabel = new QLabel(tr("Smoothin&g"), this);
    smoothingList_ = new QComboBox(this);
    smoothingList_->setObjectName(QStringLiteral("profileSmoothing"));
    for (int seconds : smoothingChoices) {
        smoothingList_->addItem(SmoothingText(seconds), seconds);
    }
    smoothingList_->setToolTip(tr("Speed and pace averaged over this much time around each point"));
    smoothingLabel->setBuddy(smoothingList_);
    connect(smoothingList_, &QComboBox::activated, this, [this](int index) {
        const int seconds = smoothingList_->itemData(index).toInt();
        if (seconds != smoothing_) {
            smoothing_ = seconds;
            emit SmoothingChanged(seconds);
        }
    });
    hide_ = new QToolButton(this);
    hide_->setObjectName(QStringLiteral("profileHide"));
    hide_->setText(tr("C&lose profile"));
    hide_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    hide_->setFocusPolicy(Qt::StrongFocus);
    connect(hide_, &QToolButton::clicked, this, &ProfileView::HideRequested);
    readout_ = new ElidedLine(this);
    readout_->setObjectName(QStringLiteral("profileReadout"));
    readout_->setTextFormat(Qt::PlainText);
    // It says what it can in the room left; it never widens the window.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    readout_->setToolTip(keyText());

    // A channel beside the heart rate, of those the activity records.
    auto* extraLabel = new QLabel(tr("Cha&nnel"), this);
    extraList_ = new QComboBox(this);
    extraList_->setObjectName(QStringLiteral("profileExtra"));
    OfferExtras(ProfileExtraChoices());
    extraList_->setToolTip(tr("The channel drawn beside the heart rate, where the activity records it"));
    extraLabel->setBuddy(extraList_);
    connect(extraList_, &QComboBox::activated, this, [this](int index) {
        const auto extra = static_cast<ProfileExtra>(extraList_->itemData(index).toInt());
        if (extra != shownExtra_) {
            extra_ = extra;
            shownExtra_ = extra;
            emit ExtraChanged();
        }
    });

    auto* header = new QHBoxLayout;
    header->addWidget(title_);
    header->addSpacing(fontMetrics().averageCharWidth() * 2);
    header->addWidget(readout_, 1);
    header->addWidget(extraLabel);
    header->addWidget(extraList_);
    header->addWidget(smoothingLabel);
    header->addWidget(smoothingList_);
    header->addWidget(hide_);
    return header;
}

// The titles of the upright axes stand over the pictures, level: an
// upright title is cut to the height of its plot, and the pane must be
// able to be low without cutting any. The colours tell the lines apart.
QSplitter* ProfileView::BuildPictures()
{
    valueCaption_ = new QLabel(this);
    valueCaption_->setObjectName(QStringLiteral("profileValueTitle"));
    valueCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(valueColour.name()));
    elevationCaption_ = new QLabel(tr("Elevation (m)"), this);
    elevationCaption_->setObjectName(QStringLiteral("profileElevationTitle"));
    elevationCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(elevationColour.name()));
    heartRateCaption_ = new QLabel(tr("Heart rate (bpm)"), this);
    heartRateCaption_->setObjectName(QStringLiteral("profileHeartRateTitle"));
    heartRateCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(heartRateColour.name()));
    heartRateCaption_->hide();
    extraCaption_ = new QLabel(this);
    extraCaption_->setObjectName(QStringLiteral("profileExtraTitle"));
    extraCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(extraColour.name()));
    extraCaption_->hide();
    auto* profileColumn = new QWidget(this);
    auto* profileLayout = new QGridLayout(profileColumn);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    profileLayout->setVerticalSpacing(0);
    profileLayout->addWidget(valueCaption_, 0, 0, Qt::AlignLeft);
    profileLayout->addWidget(heartRateCaption_, 0, 1, Qt::AlignRight);
    profileLayout->addWidget(extraCaption_, 0, 2, Qt::AlignRight);
    profileLayout->addWidget(elevationCaption_, 0, 3, Qt::AlignRight);
    profileLayout->setColumnStretch(0, 1);
    profileLayout->addWidget(profileView_, 1, 0, 1, 4);
    profileLayout->setRowStretch(1, 1);
    auto* trackColumn = new QWidget(this);
    auto* trackLayout = new QVBoxLayout(trackColumn);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    trackLayout->setSpacing(0);
    trackLayout->addWidget(new QLabel(tr("Track (m, north up)"), this));
    trackLayout->addWidget(trackView_, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(profileColumn);
    splitter->addWidget(trackColumn);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    return splitter;
}

void ProfileView::SizeCharts()
{
    // The pictures keep their plots: only thin margins around them.
    for (QChart* chart : {profileChart_, trackChart_}) {
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->setBackgroundRoundness(0);
        chart->layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Room for a plot of a few lines' height, with the distance axis's
    // labels and title under it; the track as wide as its labels need.
    const QFontMetrics metrics(profileChart_->font());
    const int lineHeight = metrics.height();
    profileView_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("Distance (miles)")) * 3,
                                 8 * lineHeight);
    trackView_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("-0000")) * 5, 8 * lineHeight);
}

ProfileView::~ProfileView() = default;

QString ProfileView::keyText()
{
    return tr("Shaded: stopped legs. Dashed: segment boundaries. Triangles: the stops of the stop list (red) "
              "and pauses between segments (purple); point at one for its duration. Track: the stretch in "
              "blue, green to red.");
}

QString SmoothingText(int seconds)
{
    return seconds > 0 ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("Off");
}

void ProfileView::SetSmoothing(int seconds)
{
    const int index = smoothingList_->findData(seconds);
    if (index < 0) {
        return;
    }
    smoothing_ = seconds;
    smoothingList_->setCurrentIndex(index);
}

QString ProfileExtraName(ProfileExtra extra)
{
    return QString::fromLatin1(ProfileExtraKey(extra));
}

ProfileExtra ProfileExtraNamed(const QString& name)
{
    return ProfileExtraOfKey(name.toStdString());
}

void ProfileView::SetExtra(ProfileExtra extra)
{
    if (extra != ProfileExtra::None && ProfileExtraName(extra).isEmpty()) {
        return;
    }
    extra_ = extra;
    ShowExtraChoice();
}

void ProfileView::OfferExtras(const std::vector<Channel>& channels)
{
    bool same = extraList_->count() == static_cast<int>(channels.size()) + 1;
    for (std::size_t i = 0; same && i < channels.size(); ++i) {
        same = extraList_->itemData(static_cast<int>(i)).toInt() == static_cast<int>(channels[i]);
    }
    if (same) {
        return;
    }
    extraList_->clear();
    for (const Channel channel : channels) {
        extraList_->addItem(tr(InfoOf(channel).profileName), static_cast<int>(ProfileExtraOf(channel)));
    }
    extraList_->addItem(tr("None"), static_cast<int>(ProfileExtra::None));
}

void ProfileView::ShowExtraChoice()
{
    // The choice made stands where the activity has that channel; elsewhere
    // the first channel it has is drawn, without forgetting the choice.
    int index = extraList_->findData(static_cast<int>(extra_));
    if (index < 0) {
        index = 0;
    }
    shownExtra_ = static_cast<ProfileExtra>(extraList_->itemData(index).toInt());
    extraList_->setCurrentIndex(index);
}

QWidget* ProfileView::Chart() const
{
    return profileView_;
}

QString ProfileView::Title() const
{
    return title_->text();
}

QString ProfileView::ReadoutText() const
{
    return readout_->text();
}

bool ProfileView::Show(const WindowState& state, int stretch, const QString& label)
{
    // Built into the spare series, whose arrays have the room of the one
    // shown before, and swapped in.
    if (!BuildProfileSeries(state, stretch, spare_, smoothing_)) {
        Clear();
        return false;
    }
    // Only the channels the activity records are offered.
    const Activity& activity = state.loadedFile.activities[static_cast<std::size_t>(state.selectedActivity)];
    std::vector<Channel> recorded;
    for (const Channel channel : ProfileExtraChoices()) {
        if (!activity.channels.column(channel).empty()) {
            recorded.push_back(channel);
        }
    }
    OfferExtras(recorded);
    ShowExtraChoice();
    AddChannelLines(state, shownExtra_, spare_);
    std::swap(series_, spare_);
    stretch_ = stretch;
    label_ = label;
    decimalPlaces_ = state.decimalPlaces;
    title_->setText(tr("Profile - %1").arg(label));
    readout_->setText(keyText());
    profileView_->hover.reset();
    profileView_->readout.clear();
    Draw();
    return true;
}

void ProfileView::Clear()
{
    ForgetTrack();
    drawnTrack_ = TrackKey{};
    series_ = ProfileSeries{};
    bands_.clear();
    boundaries_.clear();
    stretch_ = completeActivityStretch;
    title_->setText(tr("Profile"));
    readout_->clear();
    profileView_->hover.reset();
    profileView_->readout.clear();
    profileView_->reference = nullptr;
    hoverMark_ = nullptr;
    values_ = nullptr;
    elevations_ = nullptr;
    heartRates_ = nullptr;
    extras_ = nullptr;
    heartRateAxis_ = nullptr;
    extraAxis_ = nullptr;
    heartRateCaption_->hide();
    extraCaption_->hide();
    distanceAxis_ = nullptr;
    valueAxis_ = nullptr;
    elevationAxis_ = nullptr;
    profileChart_->removeAllSeries();
    trackChart_->removeAllSeries();
    for (QChart* chart : {profileChart_, trackChart_}) {
        for (QAbstractAxis* axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
    }
    trackView_->xAxis = nullptr;
    trackView_->yAxis = nullptr;
}

void ProfileView::HoverAt(double distance)
{
    const std::optional<ProfileReadout> readout = ReadoutAt(series_, distance, decimalPlaces_);
    if (!readout) {
        readout_->clear();
        return;
    }
    QString text = tr("%1   %2   %3   %4")
                       .arg(QString::fromStdString(readout->distance), QString::fromStdString(readout->timeOfDay),
                            QString::fromStdString(readout->value), QString::fromStdString(readout->elevation));
    for (const std::string* channel : {&readout->heartRate, &readout->extra}) {
        if (!channel->empty()) {
            text += QStringLiteral("   ") + QString::fromStdString(*channel);
        }
    }
    readout_->setText(text);
    profileView_->readout = text;
    profileView_->viewport()->update();
    MarkTrackAt(static_cast<std::size_t>(readout->point));
}

void ProfileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!series_.distance.empty() && (std::max(minimumColumns, profileView_->width()) != drawnColumns_ ||
                                      profileView_->height() != drawnHeight_)) {
        Draw();
    }
}

void ProfileView::Draw()
{
    const int columns = std::max(minimumColumns, profileView_->width());
    drawnColumns_ = columns;
    drawnHeight_ = profileView_->height();
    DrawProfile(columns);
    DrawTrack();
}

void ProfileView::DrawProfile(int columns)
{
    // An upright axis has room for a label every two lines of its height,
    // less the distance axis's labels and title; the labels are never so
    // close that the chart would cut them short.
    const int lineHeight = QFontMetrics(profileChart_->font()).height();
    const int labels = std::clamp((drawnHeight_ - 4 * lineHeight) / (2 * lineHeight), 2, 8);
    // A stop shows at least three pixels wide, so that a short one is seen.
    bands_ = StoppedBands(series_, std::max(1, columns / stoppedBandPixels));
    boundaries_ = VisibleBoundaries(series_, columns);
    const QString valueTitle = QString::fromStdString(series_.valueTitle);

    ReadyProfileLines(valueTitle);

    distanceAxis_->setTitleText(QString::fromStdString(series_.distanceTitle));
    const double to = series_.to > series_.from ? series_.to : series_.from + 0.001;
    RoundTicks(distanceAxis_, series_.from, to, 8, "%g");

    ScaleValueAxis(labels);
    valueCaption_->setText(valueTitle);
    // Feet with miles, as the table's ascent.
    const QString elevationTitle = QString::fromStdString(series_.elevationTitle);
    elevationCaption_->setText(elevationTitle);
    elevations_->setName(elevationTitle);

    if (!series_.elevation.empty()) {
        const auto [lowest, highest] = std::minmax_element(series_.elevation.begin(), series_.elevation.end());
        const ValueRange range = AtLeastSpan({*lowest, *highest}, leastElevationSpan);
        const double pad = (range.high - range.low) * valueMargin;
        RoundTicks(elevationAxis_, range.low - pad, range.high + pad, labels, "%.0f");
    }
    SetPoints(values_, ReduceToColumns(series_.distance, series_.value, series_.from, series_.to, columns));
    SetPoints(elevations_, ReduceToColumns(series_.distance, series_.elevation, series_.from, series_.to, columns));
    DrawChannelLines(columns, labels);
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
void ProfileView::DrawChannelLines(int columns, int labels)
{
    struct Line {
        const std::vector<double>& values;
        QLineSeries*& line;
        QValueAxis*& axis;
        QLabel* caption;
        QString title;
        QColor colour;
    };
    const Line lines[] = {
        {series_.heartRate, heartRates_, heartRateAxis_, heartRateCaption_, tr("Heart rate (bpm)"), heartRateColour},
        {series_.extraChannel, extras_, extraAxis_, extraCaption_, QString::fromStdString(series_.extraTitle),
         extraColour},
    };
    for (const Line& l : lines) {
        double lowest = 0;
        double highest = 0;
        bool any = false;
        for (const double v : l.values) {
            if (std::isfinite(v)) {
                lowest = any ? std::min(lowest, v) : v;
                highest = any ? std::max(highest, v) : v;
                any = true;
            }
        }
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
        const ValueRange range = AtLeastSpan({lowest, highest}, leastChannelSpan);
        const double pad = (range.high - range.low) * valueMargin;
        RoundTicks(l.axis, range.low - pad, range.high + pad, labels, "%.0f");
        SetPoints(l.line, ReduceToColumns(series_.distance, l.values, series_.from, series_.to, columns));
    }
}

// The left axis over the moving values with a margin: a speed axis reaches
// down to 0 at least, a pace axis never below 0; about `labels` labels.
void ProfileView::ScaleValueAxis(int labels)
{
    std::optional<ValueRange> range = MovingValueRange(series_);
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

// The track depends on the activity, the stretch and the picture's size
// only: after a change of the options it stays as it is drawn.
void ProfileView::DrawTrack()
{
    const TrackKey key{generation_, series_.trackX.size(), series_.firstPoint, series_.distance.size(),
                       trackView_->size(), label_};
    if (key == drawnTrack_) {
        return;
    }
    drawnTrack_ = key;

    // The whole track faint, the stretch strong, its ends marked.
    trackChart_->removeAllSeries();
    for (QAbstractAxis* axis : trackChart_->axes()) {
        trackChart_->removeAxis(axis);
        delete axis;
    }
    const auto n = static_cast<std::int32_t>(series_.trackX.size());
    const TrackBounds bounds = TrackBoundsOf(series_.trackX, series_.trackY);
    // A point every two pixels or so: the track is a small picture, and
    // its line's outline costs in proportion to its points.
    constexpr double trackCellPixels = 2;
    const double trackPixels = std::max(minimumColumns, std::max(trackView_->width(), trackView_->height()));
    const double cell = trackCellPixels * std::max(bounds.east - bounds.west, bounds.north - bounds.south) / trackPixels;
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
    auto* northAxis = new QValueAxis;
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
    trackView_->xAxis = eastAxis;
    trackView_->yAxis = northAxis;
    trackView_->bounds = QRectF(QPointF(bounds.west, bounds.south), QPointF(bounds.east, bounds.north));
    trackView_->FitAxes();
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

void ProfileView::ForgetTrack()
{
    ++generation_;
}

void ProfileView::LeaveChart()
{
    readout_->setText(keyText());
    profileView_->readout.clear();
    profileView_->hover.reset();
    if (hoverMark_ != nullptr) {
        hoverMark_->clear();
    }
    profileView_->viewport()->update();
}

void ProfileView::MarkTrackAt(std::size_t k)
{
    if (hoverMark_ == nullptr || k >= series_.distance.size()) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(series_.firstPoint) + k;
    if (i < series_.trackX.size()) {
        hoverMark_->replace(QList<QPointF>{QPointF(series_.trackX[i], series_.trackY[i])});
    }
}

} // namespace drovik
