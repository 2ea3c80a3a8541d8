#pragma once

// The profile pane: speed or pace and elevation along a stretch, beside the track's shape.

#include "model/window_state.h"
#include "presentation/profile_series.h"
#include "shell/profile_builder.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QSplitter;
class QValueAxis;
class QToolButton;

namespace drovik {

class ProfileChartView;
class TrackChartView;

// The profile pane of one stretch of the selected activity: speed or pace
// (smoothed over the time the user picks) and elevation against the
// distance along the activity, with the stopped legs shaded and the segment
// boundaries marked, beside the track's shape with the stretch drawn strong.
// Under the mouse a crosshair and a readout of the point below it. The
// window tells it what to show after every change; it shows nothing else.
class ProfileView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileView(QWidget* parent = nullptr);
    ~ProfileView() override;

    // Shows `stretch` of the selected activity (completeActivityStretch or a
    // segment number on display), titled with the row's label, under the
    // options of `state`, once built on a thread of its own (Drawn); the
    // profile drawn stays until then, unless it is of another activity.
    // False, and the pane emptied, when no activity is selected; the pane is
    // emptied too when the activity has no such stretch.
    bool Show(const WindowState& state, int stretch, const QString& label);
    // Shows nothing: no activity is on screen. A build under way is dropped.
    void Clear();
    // A profile asked for is still being built.
    bool Building() const { return builder_->Building(); }
    // The profile being built is not wanted any more (the pane is closed):
    // the one drawn stays, and no other takes its place.
    void Cancel() { builder_->Cancel(); }
    // The activity on screen is another one, though it may have the same
    // number of points (a new file, or another activity of the file): the
    // track is drawn again.
    void ForgetTrack();

    // The smoothing in seconds, one of smoothingChoices; choosing another in
    // the pane's list emits SmoothingChanged.
    int Smoothing() const { return smoothing_; }
    void SetSmoothing(int seconds);
    // The channel drawn beside the heart rate; choosing another in the
    // pane's list emits ExtraChanged.
    // Extra() is the choice remembered; ShownExtra() the channel drawn,
    // which is the first the activity has where it lacks the one chosen.
    ProfileExtra Extra() const { return extra_; }
    ProfileExtra ShownExtra() const { return shownExtra_; }
    void SetExtra(ProfileExtra extra);

    // What the mouse is over, as the crosshair and readout show it: the
    // point nearest `distance` along the activity (in the unit on display).
    void HoverAt(double distance);
    // The pointer has left the chart: the readout goes back to the key.
    void LeaveChart();

    int stretch() const { return stretch_; }
    QString Title() const;
    QString ReadoutText() const;
    const ProfileSeries& series() const { return series_; }
    const std::vector<DistanceBand>& stoppedBands() const { return lines_.bands; }
    const std::vector<double>& visibleBoundaries() const { return lines_.boundaries; }
    // The picture of the profile itself, for its minimum size.
    QWidget* Chart() const;
    // The text shown when the pointer rests at `position` of the profile
    // picture (its own pixels): a stop's number and duration, or empty.
    QString StopTextAt(const QPoint& position) const;
    // Where the mark of stop `index` of the series stands, in the profile
    // picture's own pixels.
    QPoint StopMarkPosition(std::size_t index) const;

signals:
    // The profile asked for last is drawn (or the pane emptied).
    void Drawn();
    void SmoothingChanged(int seconds);
    void ExtraChanged();
    void HideRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class WindowProbe; // the window tests hold a build on its thread

    // What the track was drawn from.
    struct TrackKey {
        std::uint64_t generation = 0;
        std::size_t points = 0;
        std::int32_t firstPoint = -1;
        std::size_t stretchPoints = 0;
        QSize size;
        QString label;

        bool operator==(const TrackKey&) const = default;
    };

    void BuildCharts();
    QHBoxLayout* BuildHeader();
    QSplitter* BuildPictures();
    void SizeCharts();
    void Take(std::shared_ptr<ProfilePicture> picture);
    // Empties the pictures, not the pane's choices.
    void Empty();
    int Columns() const;
    double TrackPixels() const;
    void Draw();
    void DrawProfile();
    void ReadyProfileLines(const QString& valueTitle);
    void ScaleValueAxis(int labels);
    void DrawChannelLines(int labels);
    // The channel list: the channels named, then None.
    void OfferExtras(const std::vector<Channel>& channels);
    // Selects the choice made, or the first offered where it is not.
    void ShowExtraChoice();
    void DrawTrack();
    void MarkTrackAt(std::size_t k);
    // The readout's height: the key's, wrapped to the pane's width.
    void FitReadout();
    // The key the readout shows while the pointer is elsewhere, and its
    // tooltip, which says more.
    static QString keyText();
    static QString keyDetails();

    QLabel* title_ = nullptr;
    QComboBox* smoothingList_ = nullptr;
    QComboBox* extraList_ = nullptr;
    QLabel* heartRateCaption_ = nullptr;
    QLabel* extraCaption_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* valueCaption_ = nullptr;
    QLabel* elevationCaption_ = nullptr;
    QToolButton* hide_ = nullptr;
    ProfileChartView* profileView_ = nullptr;
    TrackChartView* trackView_ = nullptr;
    QChart* profileChart_ = nullptr;
    QChart* trackChart_ = nullptr;
    QScatterSeries* hoverMark_ = nullptr;
    QLineSeries* values_ = nullptr;
    QLineSeries* elevations_ = nullptr;
    QLineSeries* heartRates_ = nullptr;
    QLineSeries* extras_ = nullptr;
    QValueAxis* heartRateAxis_ = nullptr;
    QValueAxis* extraAxis_ = nullptr;
    QValueAxis* distanceAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr; // a QCategoryAxis for paces
    QValueAxis* elevationAxis_ = nullptr;
    ProfileBuilder* builder_ = nullptr;
    ProfileSeries series_;
    ProfileLines lines_;       // series_ reduced to the profile picture
    TrackLines trackLines_;    // and to the track picture
    QString label_;
    QString wantedLabel_;      // of the profile being built
    std::uint64_t drawnGeneration_ = 0; // of the activity drawn
    int stretch_ = completeActivityStretch;
    int decimalPlaces_ = 2;
    int smoothing_ = 15;
    ProfileExtra extra_ = ProfileExtraOf(Channel::Power);
    ProfileExtra shownExtra_ = ProfileExtraOf(Channel::Power);
    int drawnColumns_ = 0;
    int drawnHeight_ = 0;
    std::uint64_t generation_ = 0;
    TrackKey drawnTrack_;
};

// The text of the smoothing choice of `seconds`: "Off" or "15 s".
QString SmoothingText(int seconds);

// The name the channel choice is remembered by: its channel's key or "".
QString ProfileExtraName(ProfileExtra extra);
ProfileExtra ProfileExtraNamed(const QString& name);

} // namespace drovik
