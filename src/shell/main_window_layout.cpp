// The window's controls made from the template, laid out, and their key order.

#include "shell/main_window.h"

#include "model/text.h"
#include "shell/dialog_units.h"
#include "shell/entry_feedback.h"
#include "shell/flow_layout.h"
#include "shell/profile_view.h"
#include "shell/statistics_model.h"
#include "shell/window_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace drovik {

// Turns the template's entries into Qt widgets, arranges them in nested layouts and sets the order
// in which the Tab key visits them. BuildControls drives it all: its loop files each widget in
// controls_ under its id, and the later steps fetch them from there through Control. The steps
// depend on each other: BuildPanes needs list_ from the loop, LayOutWindow needs panes_, and
// SetKeyOrder needs the list tabs and the profile pane. User actions are wired to the window's
// handlers as each widget is made.
void MainWindow::BuildControls()
{
    const DialogUnits units(font());
    for (const ControlTemplate& t : windowTemplate) {
        const QString text = QString::fromLatin1(t.text);
        view_.control(t.id).text = t.text;
        QWidget* widget = nullptr;
        switch (t.kind) {
        case Kind::Button: {
            auto* button = new QPushButton(text, this);
            // Each entry of kind Button gets this same handler, so a further button in the
            // template would also open the file dialog.
            connect(button, &QPushButton::clicked, this, &MainWindow::OnOpenFile);
            widget = button;
            break;
        }
        case Kind::Label:
        case Kind::RightLabel: {
            auto* label = new QLabel(text, this);
            // Left to itself a QLabel guesses whether its text is rich text, and a text that looks
            // like markup would be rendered instead of shown as written.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment((t.kind == Kind::RightLabel ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
            widget = label;
            break;
        }
        case Kind::Framed:
            // A file name loses its middle when it is too long, which keeps both its start and its
            // extension readable; the other framed texts lose their end.
            widget = MakeFramedText(this, text, t.id == idFileName ? Qt::ElideMiddle : Qt::ElideRight,
                                    units.X(t.width));
            break;
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            // Only idMiles is told apart here: any other check box in the template ends up at
            // OnSpeedClicked.
            connect(box, &QCheckBox::clicked, this,
                    t.id == idMiles ? &MainWindow::OnMilesClicked : &MainWindow::OnSpeedClicked);
            widget = box;
            break;
        }
        case Kind::Edit: {
            auto* edit = new QLineEdit(text, this);
            edit->setMaxLength(static_cast<int>(maxTextLength));
            edit->setFixedWidth(units.X(t.width));
            // textEdited comes from the user's typing and not from setText, so texts the program
            // writes do not clear the refused mark.
            connect(edit, &QLineEdit::textEdited, this, [edit] { ClearEntryRefused(*edit); });
            widget = edit;
            break;
        }
        case Kind::DropList: {
            auto* combo = new QComboBox(this);
            // The width hint comes from the 12 characters set below, not from the longest entry,
            // so a long activity name cannot force the window wider. The box may still grow to
            // twice its template width.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(12);
            combo->setMaximumWidth(units.X(t.width) * 2);
            combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(combo, &QComboBox::activated, this, &MainWindow::OnActivitySelected);
            widget = combo;
            break;
        }
        case Kind::DropCombo: {
            QComboBox* combo = MakeDecimalsCombo(this);
            connect(combo, &QComboBox::activated, this, &MainWindow::OnDecimalsSelected);
            widget = combo;
            break;
        }
        case Kind::List: {
            // BuildPanes and SetKeyOrder use list_ without a check, so the template must hold an
            // entry of this kind; a second one would replace both pointers.
            model_ = new StatisticsModel(view_, this);
            list_ = MakeStatisticsList(this, model_, fontMetrics().height() + 4);
            widget = list_;
            break;
        }
        case Kind::Group: {
            widget = new QGroupBox(text, this);
            break;
        }
        }
        // The id is part of the name, so the statistics list, id 1018, is found as "control1018".
        widget->setObjectName(QStringLiteral("control%1").arg(t.id));
        widget->setProperty("controlId", t.id);
        controls_[t.id] = widget;
        if (t.id == idMiles || t.id == idSpeed || t.id == idThreshold || t.id == idDecimalPlaces ||
            t.id == idSegmentLength || t.id == idMinimumStop) {
            // The reverse of controls_: an event filter is handed only the watched object and
            // needs the way back to its id. The six controls listed are those of the options group
            // that take input.
            focusIds_[widget] = t.id;
            widget->installEventFilter(this);
        }
    }
    for (const Mnemonic& m : mnemonics) {
        if (m.buddy != 0) {
            // Done in a second pass because a label may come before its buddy in the template. The
            // cast is unchecked, so an entry with a buddy must be a label; a buddy of 0 means
            // there is none.
            static_cast<QLabel*>(Control(m.id))->setBuddy(Control(m.buddy));
        }
    }

    LayOutFileGroup();
    BuildPanes();
    LayOutWindow();
    SetKeyOrder();
    // No button of the window is its default: a dialog's buttons become the
    // default as they take the focus and stay so after it moves on, and the
    // style's default frame then looks the same focused or not. Enter
    // presses the focused button all the same (eventFilter).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // The search goes through children at every depth, so running it after BuildPanes also
        // reaches buttons inside the profile pane.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
    }

    // The handlers hang on clicked and activated, which setChecked and setCurrentIndex do not
    // emit, so setting the starting values does not count as a user's change. decimalPlaces serves
    // directly as the index of the combo's entry.
    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);
}

// The file: the button, its name and the activity on the first row, the
// activity's name and date on the second.
void MainWindow::LayOutFileGroup()
{
    auto* source = static_cast<QGroupBox*>(Control(idSourceFileGroup));
    // The controls were made as children of the window; adding them to this layout makes the group
    // box their parent.
    auto* sourceLayout = new QGridLayout(source);
    sourceLayout->addWidget(Control(idOpenFile), 0, 0);
    sourceLayout->addWidget(Control(idFileNameLabel), 0, 1, Qt::AlignRight);
    sourceLayout->addWidget(Control(idFileName), 0, 2);
    sourceLayout->addWidget(Control(idSelectedActivityLabel), 0, 3, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityList), 0, 4);
    sourceLayout->addWidget(Control(idActivityNameLabel), 1, 1, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityName), 1, 2);
    sourceLayout->addWidget(Control(idActivityDateLabel), 1, 3, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityDate), 1, 4);
    indoorNote_ = new QLabel(QString::fromLatin1(indoorActivityNote), source);
    indoorNote_->setObjectName(QStringLiteral("indoorNote"));
    indoorNote_->hide();
    // Nothing else sits in column 5, so the note takes no width while it is hidden.
    sourceLayout->addWidget(indoorNote_, 1, 5);
    // The file name and the activity list share the width about 3 to 2, some 300 and 200 of 500
    // pixels, as far as their size limits allow.
    sourceLayout->setColumnStretch(2, 3);
    sourceLayout->setColumnStretch(4, 2);
}

// The list, the first of three tabs, with the notice in their place
// while the file holds no activity, and the profile pane under them.
void MainWindow::BuildPanes()
{
    auto* tableArea = new QWidget(this);
    auto* tableLayout = new QGridLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(tableArea);
    tabs_->setObjectName(QStringLiteral("tableTabs"));
    // The tab headings take no keyboard focus, in keeping with SetKeyOrder, which goes straight
    // from the activity list to the lists themselves.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto* segmentsPage = new QWidget;
    auto* segmentsLayout = new QVBoxLayout(segmentsPage);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->addWidget(list_);
    // ShownTab casts the tab's index to TableTab, so the tabs must be added in the order of that
    // enum: Segments 0, Stops 1, Best efforts 2.
    tabs_->addTab(segmentsPage, QStringLiteral("Segments"));
    stopsPage_ = AddListPage(view_.stops, "Stops");
    effortsPage_ = AddListPage(view_.bestEfforts, "Best efforts");
    notice_ = new QLabel(tableArea);
    notice_->setObjectName(QStringLiteral("noticeText"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    notice_->hide();
    tableLayout->addWidget(tabs_, 0, 0);
    // Tabs and notice share one grid cell, so whichever is shown fills the same place.
    tableLayout->addWidget(notice_, 0, 0);
    profile_ = new ProfileView(this);
    profile_->setObjectName(QStringLiteral("profilePane"));
    profile_->hide();
    connect(profile_, &ProfileView::HideRequested, this, &MainWindow::HideProfile);
    connect(profile_, &ProfileView::SmoothingChanged, this, [this] { FollowProfile(); });
    connect(profile_, &ProfileView::ExtraChanged, this, [this] { FollowProfile(); });
    panes_ = new QSplitter(Qt::Vertical, this);
    panes_->setObjectName(QStringLiteral("panes"));
    // Dragging the handle can make a pane small but cannot squeeze it out of sight.
    panes_->setChildrenCollapsible(false);
    panes_->addWidget(tableArea);
    panes_->addWidget(profile_);
    panes_->setStretchFactor(0, 1);
    panes_->setStretchFactor(1, 1);
    connect(panes_, &QSplitter::splitterMoved, this, [this] { panesSized_ = true; });
    // A view gets a new selection model with each setModel, so this connection holds only while
    // list_ keeps the model it was made with.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Row changes made while the view is copied into the widgets are not the user's,
                // and a cleared list reports an invalid index; in both cases selectedRow_ keeps
                // its last value.
                if (!updating_ && current.isValid()) {
                    selectedRow_ = current.row();
                    FollowProfile();
                }
            });
}

// The options, on one row where there is room.
void MainWindow::LayOutWindow()
{
    auto* options = static_cast<QGroupBox*>(Control(idOptionsGroup));
    auto* optionsLayout = new FlowLayout(options);
    optionsLayout->addWidget(Control(idMiles));
    optionsLayout->addWidget(Control(idSpeed));
    // Label and entry join the flow as one widget, so a wrap onto the next row cannot part them.
    optionsLayout->addWidget(Pair(options, Control(idThresholdLabel), Control(idThreshold)));
    optionsLayout->addWidget(Pair(options, Control(idDecimalPlacesLabel), Control(idDecimalPlaces)));
    optionsLayout->addWidget(Pair(options, Control(idResegmentLabel), Control(idSegmentLength)));
    optionsLayout->addWidget(Pair(options, Control(idMinimumStopLabel), Control(idMinimumStop)));

    auto* root = new QVBoxLayout(this);
    root->addWidget(Control(idSourceFileGroup));
    // Only the panes have a stretch factor, so spare height goes to them and the two groups stay
    // as low as they can.
    root->addWidget(panes_, 1);
    root->addWidget(options);
}

// The keys go through the window as it reads: the file's row, the list
// of the tab on display, the profile pane, then the options from left
// to right.
void MainWindow::SetKeyOrder()
{
    // All three lists are in the chain, but Qt passes over hidden widgets, so only the one on the
    // current tab gets the focus. The profile's controls are looked up by object name, which must
    // match the names given in ProfileView.
    const std::vector<QWidget*> order = {
        Control(idOpenFile), Control(idActivityList), list_, stopsPage_.view, effortsPage_.view,
        profile_->findChild<QComboBox*>(QStringLiteral("profileExtra")),
        profile_->findChild<QComboBox*>(QStringLiteral("profileSmoothing")),
        profile_->findChild<QWidget*>(QStringLiteral("profileHide")),
        Control(idMiles), Control(idSpeed), Control(idThreshold), Control(idDecimalPlaces),
        Control(idSegmentLength), Control(idMinimumStop),
    };
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Each call places one widget right after the one before, so the pairs must be linked from
        // front to back to form a single chain.
        setTabOrder(order[i - 1], order[i]);
    }
}

} // namespace drovik
