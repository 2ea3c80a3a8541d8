// The track picture: the whole track faint, the stretch strong, the point under the mouse.
#include "shell/profile_track.h"

#include "shell/profile_view.h"

#include <QLegendMarker>

namespace drovik {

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
    // An activity without positions has no track: its place says why.
    trackChart_->setTitle(QString::fromStdString(series_.trackNote));
    if (series_.trackX.empty()) {
        hoverMark_ = nullptr;
        trackView_->xAxis = nullptr;
        trackView_->yAxis = nullptr;
        return;
    }
    const double pixels = TrackPixels();
    if (trackLines_.pixels != pixels) {
        ReduceTrackLines(series_, pixels, trackLines_);
    }
    const TrackBounds& bounds = trackLines_.bounds;
    const auto stretchCount = static_cast<std::int32_t>(series_.distance.size());
    // The stretch of the complete activity hides the whole track under it:
    // the faint line is left out, half the cost of a long track's outline.
    const bool wholeTrack = series_.firstPoint == 0 && series_.distance.size() == series_.trackX.size();
    QLineSeries* track = LineOf(wholeTrack ? std::vector<ChartPoint>{} : trackLines_.track, tr("Track"),
                                trackColour, 1.5);
    QLineSeries* stretch = LineOf(trackLines_.stretch, label_, stretchColour, 3);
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

double ProfileView::TrackPixels() const
{
    return std::max(minimumColumns, std::max(trackView_->width(), trackView_->height()));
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
