// The profile pane's header: the title, the readout, the channel and smoothing lists.
#include "shell/profile_view.h"

#include "shell/profile_chart.h"
#include "shell/settings_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace drovik {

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
    // The key, and the readout in its place, on a line of their own under
    // the lists, as many lines high as the key needs at the pane's width
    // (FitReadout): whole at any size, and never widening the window.
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("profileReadout"));
    readout_->setTextFormat(Qt::PlainText);
    readout_->setWordWrap(true);
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    readout_->setToolTip(keyDetails());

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
    header->addStretch(1);
    header->addWidget(extraLabel);
    header->addWidget(extraList_);
    header->addWidget(smoothingLabel);
    header->addWidget(smoothingList_);
    header->addWidget(hide_);
    return header;
}

void ProfileView::FitReadout()
{
    // The readout spans the pane, which has no margins.
    const int width = std::max(1, this->width());
    const int height = readout_->fontMetrics()
                           .boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, keyText())
                           .height();
    if (readout_->height() != height) {
        readout_->setFixedHeight(height);
    }
}

QString ProfileView::keyText()
{
    // Short enough for one line at the window's smallest width.
    return tr("Shaded: stopped legs. Dashed: segment ends. Triangles: stops (red), pauses (purple).");
}

QString ProfileView::keyDetails()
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
        same = extraList_->itemData(static_cast<int>(i)).toInt() == static_cast<int>(ProfileExtraOf(channels[i]));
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

} // namespace drovik
