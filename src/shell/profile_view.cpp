// The profile pane: its pictures laid out, and what it is told to show.
#include "shell/profile_view.h"

#include "shell/profile_chart.h"
#include "shell/profile_track.h"
#include "shell/settings_store.h"

#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace drovik {

ProfileView::ProfileView(QWidget* parent) : QWidget(parent)
{
    builder_ = new ProfileBuilder(this);
    connect(builder_, &ProfileBuilder::Built, this, &ProfileView::Take);
    BuildCharts();
    QHBoxLayout* header = BuildHeader();
    QSplitter* pictures = BuildPictures();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(readout_);
    layout->addWidget(pictures, 1);
    SizeCharts();
    FitReadout();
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
    profileView_->bands = &lines_.bands;
    profileView_->boundaries = &lines_.boundaries;
    profileView_->stops = &series_.stops;
    profileView_->onHover = [this](double distance) { HoverAt(distance); };
    profileView_->onLeave = [this] { LeaveChart(); };
    // The axis titles tell the lines apart by their colours; the track's key
    // is said under the pictures. Legends would only take room.
    profileChart_->legend()->hide();
    trackChart_->legend()->hide();
    connect(trackChart_, &QChart::plotAreaChanged, this, [this] { trackView_->FitAxes(); });
    // The stop marks and bands are drawn over the chart in its plot area's
    // place: where that moves, the whole picture is painted again, or marks
    // drawn at the old place stay on the screen.
    connect(profileChart_, &QChart::plotAreaChanged, profileView_->viewport(), qOverload<>(&QWidget::update));
    // Nothing in the pictures takes the keyboard: the pane's keys are its list and button.
    profileView_->setFocusPolicy(Qt::NoFocus);
    trackView_->setFocusPolicy(Qt::NoFocus);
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
    // Room for a plot of a few lines' height; the track as wide as its
    // labels need. No more: the pane's smallest height is part of the
    // window's, which must fit a 1600x1000 screen at scale 2 (500 pixels of
    // height) with the lists, the options and the key's line. At that very
    // smallest the distance axis's labels are cut short; from about seven
    // lines up they are whole.
    const QFontMetrics metrics(profileChart_->font());
    const int pictureHeight = metrics.height() * 17 / 4;
    profileView_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("Distance (miles)")) * 3, pictureHeight);
    trackView_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("-0000")) * 5, pictureHeight);
}

ProfileView::~ProfileView() = default;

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
    if (state.selectedActivity < 0 || state.selectedActivity >= state.loadedFile.activityCount()) {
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
    decimalPlaces_ = state.decimalPlaces;
    wantedLabel_ = label;
    // The profile of another file or activity must not stand for this one
    // while its own is built; after a change of the options the one drawn
    // stays until the new one takes its place.
    if (drawnGeneration_ != generation_) {
        Empty();
        title_->setText(tr("Profile - %1").arg(label));
    }
    builder_->Build(state, ProfileRequest{stretch, static_cast<double>(smoothing_), shownExtra_, Columns(),
                                          TrackPixels()});
    return true;
}

void ProfileView::Take(std::shared_ptr<ProfilePicture> picture)
{
    if (!picture->built) {
        Clear();
        emit Drawn();
        return;
    }
    series_ = std::move(picture->series);
    lines_ = std::move(picture->lines);
    trackLines_ = std::move(picture->track);
    stretch_ = picture->stretch;
    label_ = wantedLabel_;
    drawnGeneration_ = generation_;
    title_->setText(tr("Profile - %1").arg(label_));
    readout_->setText(keyText());
    profileView_->hover.reset();
    profileView_->readout.clear();
    Draw();
    emit Drawn();
}

void ProfileView::Clear()
{
    builder_->Cancel();
    ForgetTrack();
    Empty();
    stretch_ = completeActivityStretch;
    title_->setText(tr("Profile"));
    readout_->clear();
}

void ProfileView::Empty()
{
    drawnTrack_ = TrackKey{};
    series_ = ProfileSeries{};
    lines_ = ProfileLines{};
    trackLines_ = TrackLines{};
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

int ProfileView::Columns() const
{
    return std::max(minimumColumns, profileView_->width());
}

void ProfileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitReadout();
    if (!series_.distance.empty() && (Columns() != drawnColumns_ || profileView_->height() != drawnHeight_)) {
        Draw();
    }
}

// The lines the builder reduced are drawn as they are; a picture resized
// since reduces them again here.
void ProfileView::Draw()
{
    const int columns = Columns();
    drawnColumns_ = columns;
    drawnHeight_ = profileView_->height();
    if (lines_.columns != columns) {
        ReduceProfileLines(series_, columns, lines_);
    }
    DrawProfile();
    DrawTrack();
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

} // namespace drovik
