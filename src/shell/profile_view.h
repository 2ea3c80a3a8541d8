#pragma once

#include "model/window_state.h"
#include "presentation/profile_series.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QChart;
class QLineSeries;
class QScatterSeries;

namespace drovik {

class ProfileChartView;
class TrackChartView;

// The profile window of one stretch of the selected activity: speed or pace
// and elevation against the distance along the activity, with the stopped
// legs shaded and the segment boundaries marked, beside the track's shape
// with the stretch drawn strong. Not modal; it follows the main window's
// options until it is closed.
class ProfileView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileView(QWidget* parent = nullptr);
    ~ProfileView() override;

    // Shows `stretch` of the selected activity (completeActivityStretch or a
    // segment number on display), titled with the row's label. False, and
    // nothing shown, when there is no such stretch.
    bool Open(const WindowState& state, int stretch, const QString& label);

    // After every rebuild of the table: draws the stretch again under the
    // options of `state`, or closes when the activity on display or its
    // segments are no longer those the stretch was taken from.
    void Follow(const WindowState& state);

    int stretch() const { return stretch_; }
    const ProfileSeries& series() const { return series_; }
    const std::vector<DistanceBand>& stoppedBands() const { return bands_; }
    const std::vector<double>& visibleBoundaries() const { return boundaries_; }
    // The text shown when the pointer rests at `position` of the profile
    // picture (its own pixels): a stop's number and duration, or empty.
    QString StopTextAt(const QPoint& position) const;
    // Where the mark of stop `index` of the series stands, in the profile
    // picture's own pixels.
    QPoint StopMarkPosition(std::size_t index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the stretch was taken from: a change of any of them changes the
    // meaning of its number.
    struct Source {
        const TrackPoint* points = nullptr;
        std::size_t pointCount = 0;
        std::int32_t activity = -1;
        double resegmentLength = 0;

        bool operator==(const Source&) const = default;
    };

    static Source SourceOf(const WindowState& state);
    void Draw();
    void MarkTrackAt(double distance);

    ProfileChartView* profileView_ = nullptr;
    TrackChartView* trackView_ = nullptr;
    QChart* profileChart_ = nullptr;
    QChart* trackChart_ = nullptr;
    QScatterSeries* hoverMark_ = nullptr;
    ProfileSeries series_;
    std::vector<DistanceBand> bands_;
    std::vector<double> boundaries_;
    Source source_;
    QString label_;
    int stretch_ = completeActivityStretch;
    int drawnColumns_ = 0;
};

} // namespace drovik
