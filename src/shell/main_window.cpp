#include "shell/main_window.h"

#include "model/text.h"
#include "model/thread_start.h"
#include "presentation/activity_lists.h"
#include "presentation/entry.h"
#include "presentation/export_names.h"
#include "presentation/message_sentences.h"
#include "presentation/profile_series.h"
#include "readers/formats.h"
#include "readers/zip_archive.h"
#include "shell/about_box.h"
#include "shell/application_icon.h"
#include "shell/dialog_units.h"
#include "shell/entry_feedback.h"
#include "shell/flow_layout.h"
#include "shell/message_box_sink.h"
#include "shell/profile_view.h"
#include "shell/statistics_model.h"
#include "shell/window_extras.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace drovik {

namespace {

enum class Kind {
    Button,
    Label,      // static text, left-aligned
    RightLabel, // static text, right-aligned
    Framed,     // sunken static text that elides a long text
    CheckBox,
    Edit,
    DropList,   // a drop-down list without a text part
    DropCombo,  // a drop-down list with a text part
    List,
    Group,
};

struct ControlTemplate {
    int id;
    Kind kind;
    const char* text;
    int width; // dialog units, for the controls whose width their text does not set
};

// The window's controls, in template order.
constexpr ControlTemplate windowTemplate[] = {
    {1000, Kind::Button, "Open file", 0},
    {1010, Kind::Framed, "Static", 182},
    {1003, Kind::Label, "Filename", 0},
    {1012, Kind::Framed, "Static", 119},
    {1006, Kind::RightLabel, "Activity name", 0},
    {1014, Kind::CheckBox, "Miles", 0},
    {1007, Kind::RightLabel, "Moving threshold (kph)", 0},
    {1016, Kind::Edit, "", 46},
    {1015, Kind::CheckBox, "Speed", 0},
    {1013, Kind::Framed, "Static", 91},
    {1005, Kind::RightLabel, "Activity date", 0},
    {1011, Kind::DropList, "", 182},
    {1004, Kind::RightLabel, "Selected activity", 0},
    {1018, Kind::List, "", 0},
    {1017, Kind::DropCombo, "", 29},
    {1008, Kind::RightLabel, "Decimal places", 0},
    {1019, Kind::RightLabel, "Resegment", 0},
    {1020, Kind::Edit, "", 46},
    {1021, Kind::RightLabel, minimumStopLabel, 0},
    {1022, Kind::Edit, "", 46},
    {1009, Kind::Group, "Options", 0},
    {1002, Kind::Group, "Source file", 0},
};

constexpr int decimalChoices = 7;     // "0" to "6"
constexpr int narrowestColumn = 100;  // pixels
constexpr int decimalPlacesLabelId = 1008;
constexpr int activityNameLabelId = 1006;
constexpr int activityDateLabelId = 1005;
constexpr int optionsGroupId = 1009;
// The size the window would like, in dialog units: the template's width and
// room for the profile under the list.
constexpr int preferredWidth = 749;
constexpr int preferredHeight = 440;
constexpr double largestShareOfScreen = 0.9;

// The key of each control's mnemonic: Alt and the letter moves to the
// control (or, for a label, to the control it names). The menu bar has F, E,
// V and H; the profile pane N, G and L.
struct Mnemonic {
    int id;
    QChar letter;
    int buddy; // the control a label names; 0 for a button or check box
};
constexpr Mnemonic mnemonics[] = {
    {idOpenFile, u'O', 0},
    {idSelectedActivityLabel, u'a', idActivityList},
    {idMiles, u'M', 0},
    {idSpeed, u'S', 0},
    {idThresholdLabel, u't', idThreshold},
    {decimalPlacesLabelId, u'D', idDecimalPlaces},
    {idResegmentLabel, u'R', idSegmentLength},
    {idMinimumStopLabel, u'p', idMinimumStop},
};

// A text as a label or button shows it, with `letter` marked as its
// mnemonic where it first occurs; a text without that letter gets none.
QString WithMnemonic(const QString& text, QChar letter)
{
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype at = shown.indexOf(letter);
    if (at >= 0) {
        shown.insert(at, QLatin1Char('&'));
    }
    return shown;
}

const Mnemonic* MnemonicOf(int id)
{
    for (const Mnemonic& m : mnemonics) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

// A sunken text that shows as much of a long text as fits: a file name loses
// its middle, so that both its start and its extension stay in view; other
// texts lose their end. It asks for no more width than a few characters, so
// that the window can be narrow; the whole text is its tooltip when cut.
class FramedText final : public QLabel {
public:
    FramedText(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : QLabel(text, parent), mode_(mode)
    {
    }

    QSize minimumSizeHint() const override
    {
        const QSize hint = QLabel::minimumSizeHint();
        return {fontMetrics().averageCharWidth() * 10, hint.height()};
    }

    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {std::max(minimumWidth(), minimumSizeHint().width()), hint.height()};
    }

    // What the text looks like at the label's present width.
    QString ShownText() const
    {
        return fontMetrics().elidedText(text(), mode_, TextArea().width());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
    }

private:
    QRect TextArea() const
    {
        const int inset = fontMetrics().averageCharWidth() / 2;
        return contentsRect().adjusted(inset, 0, -inset, 0);
    }

    Qt::TextElideMode mode_;
};

QString FromCore(const std::string& text)
{
    return QString::fromStdString(text);
}

// A path's bytes as text to show: what is not UTF-8 shows as U+FFFD.
QString DecodedPath(const std::string& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QString DecodedPath(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

// The last part of a path, as its bytes.
QByteArray FileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A label and the control it names, kept together when the options wrap.
QWidget* Pair(QWidget* parent, QWidget* label, QWidget* control)
{
    auto* pair = new QWidget(parent);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(control);
    label->setParent(pair);
    control->setParent(pair);
    return pair;
}

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One filter for every format read, each also gzipped, and the archives
// that hold them: "GPX, TCX & FIT Files (*.gpx ... *.fit.gz *.zip)".
QString ActivityFileFilter()
{
    QStringList patterns;
    for (const ActivityFormat& format : ActivityFormats()) {
        patterns.append(QLatin1Char('*') + FromView(format.extension));
    }
    for (const ActivityFormat& format : ActivityFormats()) {
        patterns.append(QLatin1Char('*') + FromView(format.extension) + QStringLiteral(".gz"));
    }
    patterns.append(QStringLiteral("*.zip"));
    return FromView(LabelsText(" & ")) + QStringLiteral(" Files (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// A framed, sunken text that grows with the window, at least `width` pixels
// wide or twice the width its text needs, whichever is less.
FramedText* MakeFramedText(QWidget* parent, const QString& text, Qt::TextElideMode mode, int width)
{
    auto* label = new FramedText(text, mode, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(std::min(width, label->minimumSizeHint().width() * 2));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// The decimal places: a list of 0 to 6 and nothing else. It has no edit, so
// that no text can show what the table does not use (an edit emptied or
// holding a digit past 6); a digit typed picks its item.
QComboBox* MakeDecimalsCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < decimalChoices; ++i) {
        combo->addItem(QString::number(i));
    }
    return combo;
}

// The statistics list: whole rows selected one at a time, never edited or
// sorted, its rows all `rowHeight` pixels high.
QTableView* MakeStatisticsList(QWidget* parent, QAbstractItemModel* model, int rowHeight)
{
    auto* list = new QTableView(parent);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    // Rows of one height let the view place 100,000 of them without measuring any.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A few rows at the least; the list scrolls for the rest.
    list->setMinimumHeight(list->horizontalHeader()->sizeHint().height() +
                           2 * list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth());
    return list;
}

} // namespace

// The messages of one load, kept until the load is over: the load runs on a
// thread of its own, and a fault is shown as one box, whatever number of
// messages the core gives for it.
struct MainWindow::LoadMessages final : MessageSink {
    struct Message {
        std::string text;
        std::string reason;
        bool system = false;
    };

    void ShowMessage(const std::string& text) override { messages.push_back({text, {}, false}); }
    void ShowSystemMessage(const std::string& text, const std::string& reason) override
    {
        messages.push_back({text, reason, true});
    }
    void ShowInformation(const std::string& text) override { information.push_back(text); }

    std::vector<Message> messages;
    std::vector<std::string> information;
};

QString ChooseActivityFile(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent, QStringLiteral("Open"), startFolder, ActivityFileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The first format's extension, without its dot.
    dialog.setDefaultSuffix(FromView(ActivityFormats().front().extension.substr(1)));
    // Devices often write RIDE.FIT in capitals. Qt's own dialog matches the
    // patterns without regard to case; a desktop's dialog may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

MainWindow::MainWindow(SavedSettings& settings, MessageSink* sink, FileChooser chooser)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      ownSink_(sink ? nullptr : std::make_unique<MessageBoxSink>(this)),
      sink_(sink ? sink : ownSink_.get()),
      chooser_(std::move(chooser))
{
    setWindowTitle(QStringLiteral("Drovik"));
    setWindowIcon(ApplicationIcon());
    TakeOptions(state_, settings_);
    BuildControls();
    extras_ = new WindowExtras(*this, settings_, *sink_, *list_);
    BuildMenus();

    view_.withLists = true; // the Stops and Best efforts tabs
    // The figures the activity has follow the ten columns, but those hidden.
    view_.figureChoice.available = true;
    view_.control(idResegmentLabel).shown = false;
    view_.control(idResegmentLabel).enabled = false;
    view_.control(idSegmentLength).shown = false;
    view_.control(idSegmentLength).enabled = false;
    RebuildStatisticsTable(state_, view_);
    ShowView();
    Restore(WindowMemory{});
    Control(idOpenFile)->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow()
{
    // The list must not ask the model about rows that are about to go.
    list_->setModel(nullptr);
    FreeLoadedFile(state_.loadedFile);
}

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
            connect(button, &QPushButton::clicked, this, &MainWindow::OnOpenFile);
            widget = button;
            break;
        }
        case Kind::Label:
        case Kind::RightLabel: {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment((t.kind == Kind::RightLabel ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
            widget = label;
            break;
        }
        case Kind::Framed:
            widget = MakeFramedText(this, text, t.id == idFileName ? Qt::ElideMiddle : Qt::ElideRight,
                                    units.X(t.width));
            break;
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            connect(box, &QCheckBox::clicked, this,
                    t.id == idMiles ? &MainWindow::OnMilesClicked : &MainWindow::OnSpeedClicked);
            widget = box;
            break;
        }
        case Kind::Edit: {
            auto* edit = new QLineEdit(text, this);
            edit->setMaxLength(static_cast<int>(maxTextLength));
            edit->setFixedWidth(units.X(t.width));
            connect(edit, &QLineEdit::textEdited, this, [edit] { ClearEntryRefused(*edit); });
            widget = edit;
            break;
        }
        case Kind::DropList: {
            auto* combo = new QComboBox(this);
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
        widget->setObjectName(QStringLiteral("control%1").arg(t.id));
        widget->setProperty("controlId", t.id);
        controls_[t.id] = widget;
        if (t.id == idMiles || t.id == idSpeed || t.id == idThreshold || t.id == idDecimalPlaces ||
            t.id == idSegmentLength || t.id == idMinimumStop) {
            focusIds_[widget] = t.id;
            widget->installEventFilter(this);
        }
    }
    for (const Mnemonic& m : mnemonics) {
        if (m.buddy != 0) {
            static_cast<QLabel*>(Control(m.id))->setBuddy(Control(m.buddy));
        }
    }

    LayOutFileGroup();
    BuildPanes();
    LayOutWindow();
    SetKeyOrder();

    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);
}

// The file: the button, its name and the activity on the first row, the
// activity's name and date on the second.
void MainWindow::LayOutFileGroup()
{
    auto* source = static_cast<QGroupBox*>(Control(idSourceFileGroup));
    auto* sourceLayout = new QGridLayout(source);
    sourceLayout->addWidget(Control(idOpenFile), 0, 0);
    sourceLayout->addWidget(Control(idFileNameLabel), 0, 1, Qt::AlignRight);
    sourceLayout->addWidget(Control(idFileName), 0, 2);
    sourceLayout->addWidget(Control(idSelectedActivityLabel), 0, 3, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityList), 0, 4);
    sourceLayout->addWidget(Control(activityNameLabelId), 1, 1, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityName), 1, 2);
    sourceLayout->addWidget(Control(activityDateLabelId), 1, 3, Qt::AlignRight);
    sourceLayout->addWidget(Control(idActivityDate), 1, 4);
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
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto* segmentsPage = new QWidget;
    auto* segmentsLayout = new QVBoxLayout(segmentsPage);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->addWidget(list_);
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
    tableLayout->addWidget(notice_, 0, 0);
    profile_ = new ProfileView(this);
    profile_->setObjectName(QStringLiteral("profilePane"));
    profile_->hide();
    connect(profile_, &ProfileView::HideRequested, this, &MainWindow::HideProfile);
    connect(profile_, &ProfileView::SmoothingChanged, this, [this] { FollowProfile(); });
    connect(profile_, &ProfileView::ExtraChanged, this, [this] { FollowProfile(); });
    panes_ = new QSplitter(Qt::Vertical, this);
    panes_->setObjectName(QStringLiteral("panes"));
    panes_->setChildrenCollapsible(false);
    panes_->addWidget(tableArea);
    panes_->addWidget(profile_);
    panes_->setStretchFactor(0, 1);
    panes_->setStretchFactor(1, 1);
    connect(panes_, &QSplitter::splitterMoved, this, [this] { panesSized_ = true; });
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!updating_ && current.isValid()) {
                    selectedRow_ = current.row();
                    FollowProfile();
                }
            });
}

// The options, on one row where there is room.
void MainWindow::LayOutWindow()
{
    auto* options = static_cast<QGroupBox*>(Control(optionsGroupId));
    auto* optionsLayout = new FlowLayout(options);
    optionsLayout->addWidget(Control(idMiles));
    optionsLayout->addWidget(Control(idSpeed));
    optionsLayout->addWidget(Pair(options, Control(idThresholdLabel), Control(idThreshold)));
    optionsLayout->addWidget(Pair(options, Control(decimalPlacesLabelId), Control(idDecimalPlaces)));
    optionsLayout->addWidget(Pair(options, Control(idResegmentLabel), Control(idSegmentLength)));
    optionsLayout->addWidget(Pair(options, Control(idMinimumStopLabel), Control(idMinimumStop)));

    auto* root = new QVBoxLayout(this);
    root->addWidget(Control(idSourceFileGroup));
    root->addWidget(panes_, 1);
    root->addWidget(options);
}

// The keys go through the window as it reads: the file's row, the list
// of the tab on display, the profile pane, then the options from left
// to right.
void MainWindow::SetKeyOrder()
{
    const std::vector<QWidget*> order = {
        Control(idOpenFile), Control(idActivityList), list_, stopsPage_.view, effortsPage_.view,
        profile_->findChild<QComboBox*>(QStringLiteral("profileExtra")),
        profile_->findChild<QComboBox*>(QStringLiteral("profileSmoothing")),
        profile_->findChild<QWidget*>(QStringLiteral("profileHide")),
        Control(idMiles), Control(idSpeed), Control(idThreshold), Control(idDecimalPlaces),
        Control(idSegmentLength), Control(idMinimumStop),
    };
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void MainWindow::BuildMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
    const auto add = [this](QMenu* menu, Command command, const QString& text, const QKeySequence& keys,
                            auto slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        actions_[command] = action;
        return action;
    };

    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    add(file, Command::Open, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OnOpenFile(); });
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setToolTipsVisible(true);
    file->addSeparator();
    add(file, Command::SaveTable, QString::fromLatin1(saveTableText).replace(QStringLiteral("Save"), QStringLiteral("&Save")),
        QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
            CommitFocusedEntry();
            extras_->SaveTable();
        });
    file->addSeparator();
    add(file, Command::Quit, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    QMenu* edit = menuBar_->addMenu(QStringLiteral("&Edit"));
    add(edit, Command::CopyTable, QString::fromLatin1(copyTableText).replace(QStringLiteral("Copy"), QStringLiteral("&Copy")),
        QKeySequence(Qt::CTRL | Qt::Key_C), [this] { extras_->CopyTable(); });

    QMenu* view = menuBar_->addMenu(QStringLiteral("&View"));
    QAction* profile = add(view, Command::Profile, QStringLiteral("&Profile of the selected row"),
                           QKeySequence(Qt::Key_Enter), [this] { ShowProfileOfRow(); });
    // Enter and Space show the profile only while the list has the keys:
    // everywhere else Enter commits the entry last focused.
    profile->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Space)});
    profile->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(profile);
    view->addSeparator();
    // Checked: the rows of the file's laps show the channel figures
    // and climbing the device wrote; unchecked, their points'.
    QAction* lapFigures = view->addAction(QString::fromLatin1(lapFiguresItemText));
    lapFigures->setCheckable(true);
    lapFigures->setChecked(state_.lapFigures == LapFigures::Device);
    connect(lapFigures, &QAction::toggled, this, &MainWindow::OnLapFiguresToggled);
    actions_[Command::LapFigures] = lapFigures;
    // The figure columns, as on the list's menus, made afresh as it opens.
    QMenu* columns = view->addMenu(QStringLiteral("&Columns"));
    columns->setObjectName(QStringLiteral("viewColumns"));
    connect(columns, &QMenu::aboutToShow, this, [this, columns] {
        columns->clear();
        extras_->FillColumnsMenu(*columns);
    });
    // Where a device recorded its zone, the times it showed; the computer's
    // zone for every file otherwise.
    QMenu* times = view->addMenu(QStringLiteral("&Times of day"));
    auto* zones = new QActionGroup(times);
    for (const bool activityZone : {true, false}) {
        QAction* zone = add(times, activityZone ? Command::ActivityZone : Command::ComputerZone,
                            activityZone ? QStringLiteral("In the &activity's zone")
                                         : QStringLiteral("In the &computer's zone"),
                            QKeySequence(), [this, activityZone] { OnTimeZoneChosen(activityZone); });
        zone->setCheckable(true);
        zones->addAction(zone);
    }

    QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
    add(help, Command::About, QStringLiteral("&About Drovik"), QKeySequence(Qt::Key_F1), [this] { OnHelp(); });
    BuildRecentMenu();
}

void MainWindow::BuildRecentMenu()
{
    recentMenu_->clear();
    int number = 0;
    for (const QByteArray& path : recentFiles_) {
        ++number;
        const QString name = DecodedPath(FileNameOf(path));
        const QString prefix = number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("1&0 ");
        QAction* action = recentMenu_->addAction(prefix + QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setToolTip(DecodedPath(path));
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    recentMenu_->setEnabled(!recentFiles_.isEmpty());
}

MainWindow::ListPage MainWindow::AddListPage(const ListTable& list, const char* title)
{
    ListPage page;
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    page.view = new QTableView(widget);
    page.model = new ListModel(list, this);
    page.view->setModel(page.model);
    page.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.view->setSelectionMode(QAbstractItemView::SingleSelection);
    page.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.view->setShowGrid(false);
    page.view->setWordWrap(false);
    page.view->setTabKeyNavigation(false);
    page.view->verticalHeader()->hide();
    page.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    page.view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    page.view->horizontalHeader()->setSectionsClickable(false);
    page.view->horizontalHeader()->setHighlightSections(false);
    page.view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    page.view->setMinimumHeight(list_->minimumHeight());
    page.summary = new QLabel(widget);
    page.summary->setTextFormat(Qt::PlainText);
    page.summary->setWordWrap(true);
    layout->addWidget(page.view, 1);
    layout->addWidget(page.summary);
    tabs_->addTab(widget, QString::fromLatin1(title));
    return page;
}

MainWindow::TableTab MainWindow::ShownTab() const
{
    return static_cast<TableTab>(tabs_->currentIndex());
}

void MainWindow::ShowTab(TableTab tab)
{
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

QTableView* MainWindow::ListView(ListKind kind) const
{
    return kind == ListKind::Stops ? stopsPage_.view : effortsPage_.view;
}

QLabel* MainWindow::ListSummary(ListKind kind) const
{
    return kind == ListKind::Stops ? stopsPage_.summary : effortsPage_.summary;
}

void MainWindow::ShowListPage(const ListPage& page, const ListTable& list)
{
    page.model->Refresh();
    // Short lists: their columns fit their cells, with a little room, and
    // are never narrower than eight digits.
    constexpr int spareWidth = 8; // pixels
    constexpr int narrowestDigits = 8;
    page.view->resizeColumnsToContents();
    const int narrowest = fontMetrics().horizontalAdvance(QLatin1Char('0')) * narrowestDigits;
    for (int column = 0; column < page.model->columnCount(); ++column) {
        page.view->setColumnWidth(column, std::max(narrowest, page.view->columnWidth(column) + spareWidth));
    }
    QStringList lines;
    if (!list.note.empty()) {
        lines.append(FromCore(list.note));
    }
    QStringList totals;
    for (const ListTotal& total : list.totals) {
        totals.append(FromCore(total.label + ": " + total.text));
    }
    if (!totals.isEmpty()) {
        lines.append(totals.join(QStringLiteral("    ")));
    }
    page.summary->setText(lines.join(QLatin1Char('\n')));
    page.summary->setVisible(!lines.isEmpty());
}

QAction* MainWindow::Action(Command command) const
{
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

QWidget* MainWindow::Control(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

void MainWindow::Restore(const WindowMemory& memory)
{
    recentFiles_.clear();
    for (const QByteArray& path : memory.recentFiles) {
        if (recentFiles_.size() < maxRecentFiles && !recentFiles_.contains(path)) {
            recentFiles_.append(path);
        }
    }
    if (recentMenu_ != nullptr) {
        BuildRecentMenu();
    }
    profile_->SetSmoothing(memory.smoothingSeconds);
    profile_->SetExtra(ProfileExtraNamed(memory.profileChannel));
    for (const FigureColumn column : allFigureColumns) {
        const auto c = static_cast<std::size_t>(column);
        view_.figureChoice.hidden[c] = memory.hiddenColumns.contains(QLatin1String(figureColumnNames[c]));
    }
    if (state_.loadedFile.activityCount() > 0) {
        RebuildStatisticsTable(state_, view_);
        ShowView();
    }
    panesSized_ = !memory.panes.isEmpty() && panes_->restoreState(memory.panes);
    if (memory.profileShown) {
        ShowPane();
    } else {
        profile_->hide();
    }
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    if (memory.geometry.isEmpty() || !restoreGeometry(memory.geometry)) {
        // As large as the window would like, as far as the screen allows.
        layout()->activate();
        const DialogUnits units(font());
        const QSize wanted = units.Size(preferredWidth, preferredHeight);
        const QSize room(static_cast<int>(available.width() * largestShareOfScreen),
                         static_cast<int>(available.height() * largestShareOfScreen));
        const QSize size = wanted.boundedTo(room).expandedTo(minimumSize()).boundedTo(available.size());
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

WindowMemory MainWindow::Remembered() const
{
    WindowMemory memory;
    memory.geometry = saveGeometry();
    memory.panes = panes_->saveState();
    memory.recentFiles = recentFiles_;
    memory.smoothingSeconds = profile_->Smoothing();
    memory.profileChannel = ProfileExtraName(profile_->Extra());
    memory.profileShown = ProfileShown();
    memory.hiddenColumns.clear();
    for (const FigureColumn column : allFigureColumns) {
        const auto c = static_cast<std::size_t>(column);
        if (view_.figureChoice.hidden[c]) {
            memory.hiddenColumns.append(QLatin1String(figureColumnNames[c]));
        }
    }
    return memory;
}

std::unique_ptr<QMenu> MainWindow::CreateWindowMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (isMaximized()) {
        menu->addAction(QStringLiteral("&Restore"), this, &QWidget::showNormal);
    } else {
        menu->addAction(QStringLiteral("Ma&ximize"), this, &QWidget::showMaximized);
    }
    menu->addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    menu->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    menu->addSeparator();
    menu->addAction(QString::fromLatin1(aboutItemText), this, &MainWindow::OnHelp);
    return menu;
}

void MainWindow::CommitFocusedEntry()
{
    // The dialog about to open takes the focus; whether the platform tells the
    // edit so before the dialog shows differs, so the entry is committed here.
    const auto found = focusIds_.find(QApplication::focusWidget());
    if (found != focusIds_.end() && (found->second == idThreshold || found->second == idSegmentLength ||
                                     found->second == idMinimumStop)) {
        CommitEntry(found->second);
    }
}

void MainWindow::OnOpenFile()
{
    if (loading_) {
        return;
    }
    CommitFocusedEntry();
    const QString path = chooser_(this, FromCore(settings_.loadPath));
    if (path.isEmpty()) {
        return;
    }
    OpenPath(path);
}

void MainWindow::OpenGivenPath(const QByteArray& path)
{
    const std::string bytes = path.toStdString();
    if (!HasActivityFileExtension(bytes) && !HasZipSuffix(bytes)) {
        ShowFault(DecodedPath(path), QStringLiteral("%1 is not a %2 file.")
                                         .arg(DecodedPath(FileNameOf(path)), FromView(ExtensionsText(" or "))));
        return;
    }
    OpenPathBytes(path);
}

void MainWindow::OpenRecent(const QByteArray& path)
{
    if (loading_) {
        return;
    }
    CommitFocusedEntry();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(path.toStdString()), error)) {
        recentFiles_.removeAll(path);
        BuildRecentMenu();
        ShowFault(DecodedPath(path), QStringLiteral("%1 is no longer there; it has been taken off the recent files.")
                                         .arg(DecodedPath(path)));
        return;
    }
    OpenPathBytes(path);
}

void MainWindow::OpenPath(const QString& chosen)
{
    OpenPathBytes(QFile::encodeName(chosen));
}

void MainWindow::OpenPathBytes(const QByteArray& chosen)
{
    if (loading_) {
        return;
    }
    // The bytes as they are: std::filesystem keeps a path's bytes on this
    // system, where QFileInfo would go through UTF-8.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(chosen.toStdString()), error);
    if (error) {
        full = std::filesystem::path(chosen.toStdString());
    }
    std::string path = full.lexically_normal().string();
    const QByteArray absoluteBytes = QByteArray::fromStdString(path);
    const QString absolute = DecodedPath(path);
    // The folder is remembered before the read, whatever comes of it; one too
    // long to be remembered whole is not remembered at all.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (folder.size() <= maxTextLength) {
        settings_.loadPath = folder;
    }
    if (HasZipSuffix(path) && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        const std::optional<std::string> member = ChooseMember(absolute, path);
        if (!member) {
            return;
        }
        path += "/" + *member;
    }
    // A refusal belongs to the file it was typed for: every load ends it.
    for (const ControlTemplate& t : windowTemplate) {
        if (t.kind == Kind::Edit) {
            ClearEntryRefused(*static_cast<QLineEdit*>(controls_[t.id]));
        }
    }
    LoadMessages messages;
    LoadOutcome outcome = LoadOutcome::NoReader;
    if (HasActivityFileExtension(path)) {
        outcome = LoadInBackground(path, messages);
    } else {
        // No reader: nothing is read, the file on screen is processed again.
        outcome = LoadActivityFile(state_, view_, path, messages);
    }
    if (outcome == LoadOutcome::Loaded) {
        // A bulk export names its activities in an activities.csv beside them.
        if (const std::optional<std::string> name = FindExportName(path);
            name && ApplyExportName(state_.loadedFile, *name)) {
            view_.activityEntries = ActivityEntries(state_.loadedFile);
            RebuildStatisticsTable(state_, view_);
        }
        loadedPath_ = path;
        recentFiles_ = WithRecentFile(recentFiles_, absoluteBytes);
        BuildRecentMenu();
    } else if (outcome == LoadOutcome::TimeSequenceFailed) {
        loadedPath_.clear();
    }
    if (outcome == LoadOutcome::Loaded || outcome == LoadOutcome::TimeSequenceFailed ||
        outcome == LoadOutcome::NoReader) {
        selectedRow_ = 0;
        profile_->ForgetTrack();
        ShowView();
    }
    ShowLoadMessages(absolute, messages, outcome != LoadOutcome::Loaded);
}

std::optional<std::string> MainWindow::ChooseMember(const QString& shown, const std::string& archive)
{
    std::vector<ArchiveEntry> entries;
    std::string refusal;
    if (!ListArchiveActivities(archive, entries, refusal)) {
        ShowFault(shown, FromCore(refusal));
        return std::nullopt;
    }
    if (entries.empty()) {
        ShowFault(shown, QStringLiteral("%1 holds no %2 file.")
                             .arg(QFileInfo(shown).fileName(), FromView(ExtensionsText(" or "))));
        return std::nullopt;
    }
    if (entries.size() == 1) {
        return entries.front().name;
    }
    return memberChooser_(this, QFileInfo(shown).fileName(), entries);
}

LoadOutcome MainWindow::LoadInBackground(const std::string& path, LoadMessages& messages)
{
    // The load reads into a state of its own, so that the window goes on
    // showing (and repainting) the file it has, and keeps it when the load
    // is refused or cancelled.
    // Every option travels through the settings the window would save, so
    // that the new file's table is made with all of them.
    WindowState next;
    SavedSettings options;
    ReturnOptions(state_, options);
    TakeOptions(next, options);
    next.focusedControl = state_.focusedControl;
    next.selectedActivity = state_.selectedActivity;
    // Everything of the view but its rows, which the load makes anew: they
    // step aside for the copy, not to be copied in their thousands.
    std::vector<TableRow> rows = std::move(view_.rows);
    std::vector<FigureRow> figureRows = std::move(view_.figureRows);
    TableView nextView = view_;
    view_.rows = std::move(rows);
    view_.figureRows = std::move(figureRows);

    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::atomic<int> permille{0};
    const std::function<void(double)> observer = loadObserver_;
    const LoadProgress progress = [&](double part) {
        permille.store(static_cast<int>(part * 1000));
        if (observer) {
            observer(part);
        }
        return !cancelled.load();
    };
    LoadOutcome outcome = LoadOutcome::ReaderFailed;
    loading_ = true;
    const auto load = [&] {
        try {
            outcome = LoadActivityFile(next, nextView, path, messages, progress);
        } catch (const std::bad_alloc&) {
            messages.ShowMessage("Not enough memory to load the file");
            outcome = LoadOutcome::ReaderFailed;
        }
        done.store(true);
    };
    // Without a thread of its own the load runs here, and the window waits
    // for it without repainting, as it would for a load too short to show.
    std::thread worker;
    if (!StartThread(worker, load)) {
        load();
    }

    // Until the delay has passed the window only repaints: a click or a key
    // waits for the load. After it, a busy cursor and a progress dialog that
    // can cancel, modal to the window, so the window still takes no input.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QPointer<QProgressDialog> dialog;
    QTimer poll;
    poll.setInterval(15);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load() || (dialog.isNull() && clock.elapsed() >= progressDelay_)) {
            loop.quit();
        }
        if (!dialog.isNull()) {
            dialog->setValue(permille.load());
        }
    });
    poll.start();
    if (!done.load() && progressDelay_ > 0) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done.load()) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        dialog = new QProgressDialog(QStringLiteral("Reading %1...").arg(DecodedPath(path).section(QLatin1Char('/'), -1)),
                                     QStringLiteral("Cancel"), 0, 1000, this);
        dialog->setObjectName(QStringLiteral("loadProgress"));
        dialog->setWindowTitle(QStringLiteral("Drovik"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setValue(permille.load());
        connect(dialog.data(), &QProgressDialog::canceled, &loop, [&] { cancelled.store(true); });
        dialog->show();
        while (!done.load()) {
            loop.exec();
        }
        // The keys go back to the window, where they were before the dialog
        // took them, unless the user has gone to another program meanwhile.
        const bool dialogActive = QApplication::activeWindow() == dialog.data();
        delete dialog.data();
        if (dialogActive) {
            activateWindow();
        }
        QApplication::restoreOverrideCursor();
    }
    poll.stop();
    if (worker.joinable()) {
        worker.join();
    }
    loading_ = false;

    // A route or a list of waypoints reads without fault but holds nothing
    // the window shows: it is refused like any file it cannot show, so that
    // the file, selection and options on screen stay.
    if (outcome == LoadOutcome::Loaded && next.loadedFile.activityCount() == 0) {
        messages.ShowMessage(CutText(path.substr(path.rfind('/') + 1)) +
                             " holds no activity with timed track points: it may be a route or a list of waypoints.");
        outcome = LoadOutcome::ReaderFailed;
    }
    if (outcome == LoadOutcome::Loaded || outcome == LoadOutcome::TimeSequenceFailed) {
        FreeLoadedFile(state_.loadedFile);
        state_.loadedFile = std::move(next.loadedFile);
        state_.selectedActivity = next.selectedActivity;
        view_ = std::move(nextView);
    } else {
        FreeLoadedFile(next.loadedFile);
    }
    return outcome;
}

void MainWindow::ShowLoadMessages(const QString& path, const LoadMessages& messages, bool refused)
{
    for (const std::string& line : messages.information) {
        sink_->ShowInformation(line);
    }
    if (messages.messages.empty()) {
        return;
    }
    if (ownSink_ == nullptr) {
        for (const LoadMessages::Message& message : messages.messages) {
            if (message.system) {
                sink_->ShowSystemMessage(message.text, message.reason);
            } else {
                sink_->ShowMessage(message.text);
            }
        }
        return;
    }
    // The sentence of each message first, the messages as written and the
    // system's reasons for the details; a message the table does not know
    // is its own sentence.
    const QString name = path.section(QLatin1Char('/'), -1);
    QStringList sentences;
    QStringList details;
    for (const LoadMessages::Message& message : messages.messages) {
        const std::string sentence = SentenceOfMessage(message.text);
        QString why = FromCore(sentence.empty() ? message.text : sentence);
        details.append(FromCore(message.text));
        if (!message.reason.empty()) {
            if (why.endsWith(QLatin1Char('.'))) {
                why.chop(1);
            }
            why += QStringLiteral(" (%1).").arg(FromCore(message.reason));
            details.append(FromCore(message.reason));
        }
        sentences.append(why);
    }
    const QString text = refused ? QStringLiteral("Drovik could not open %1.").arg(name)
                                 : QStringLiteral("Drovik opened %1 with a warning.").arg(name);
    ownSink_->ShowReport(name, text, sentences.join(QLatin1Char('\n')), details.join(QLatin1Char('\n')));
}

void MainWindow::ShowFault(const QString& path, const QString& text)
{
    if (ownSink_ != nullptr) {
        ownSink_->ShowFault(path.section(QLatin1Char('/'), -1), text, QString());
    } else {
        sink_->ShowMessage(text.toStdString());
    }
}

bool MainWindow::FigureColumnHidden(FigureColumn column) const
{
    return view_.figureChoice.hidden[static_cast<std::size_t>(column)];
}

void MainWindow::SetFigureColumnHidden(FigureColumn column, bool hidden)
{
    view_.figureChoice.hidden[static_cast<std::size_t>(column)] = hidden;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnMilesClicked(bool checked)
{
    state_.useMiles = checked;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnSpeedClicked(bool checked)
{
    state_.showSpeed = checked;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnLapFiguresToggled(bool fromDevice)
{
    state_.lapFigures = fromDevice ? LapFigures::Device : LapFigures::Points;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnActivitySelected(int index)
{
    if (index < 0 || index >= state_.loadedFile.activityCount()) {
        return;
    }
    state_.selectedActivity = index;
    selectedRow_ = 0;
    profile_->ForgetTrack();
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnDecimalsSelected(int index)
{
    if (index < 0 || index >= decimalChoices) {
        return;
    }
    state_.decimalPlaces = index;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnTimeZoneChosen(bool activityZone)
{
    TimeZoneChoice choice;
    choice.activityZone = activityZone;
    ChooseTimeZone(state_, choice);
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnOK()
{
    CommitEntry(state_.focusedControl);
}

void MainWindow::OnHelp()
{
    CommitFocusedEntry();
    ShowAboutBox(this);
}

void MainWindow::CommitEntry(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    if (edit == nullptr) {
        return; // only the edits take entries
    }
    // Only a text the user changed is committed: with 0 decimals a threshold
    // of 7.5 km/h shows as "8", and passing through the edit must leave it 7.5.
    const QString text = edit->text();
    if (text == writtenEntries_[id]) {
        return;
    }
    const EntryResult result = ApplyEntry(state_, view_, id, text.toStdString());
    ShowView();
    if (result == EntryResult::Rejected) {
        MarkEntryRefused(*edit, text, FromCore(AcceptedEntryForms(state_, id)));
    } else {
        ClearEntryRefused(*edit);
    }
}

bool MainWindow::ProfileShown() const
{
    return !profile_->isHidden();
}

bool MainWindow::ShowProfileOfRow(int row)
{
    if (row < 0) {
        row = CurrentRow();
    }
    if (!ProfileStretchOfRow(state_, row)) {
        return false;
    }
    selectedRow_ = row;
    updating_ = true;
    list_->setCurrentIndex(model_->index(row, 0));
    updating_ = false;
    ShowPane();
    FollowProfile();
    return true;
}

void MainWindow::ShowPane()
{
    profile_->show();
    if (panesSized_) {
        return;
    }
    // The first time: two fifths for the list, the rest for the profile,
    // once the window has its size.
    const auto share = [this] {
        const int total = panes_->height();
        if (panesSized_ || total <= 0) {
            return;
        }
        const int table = std::max(total * 2 / 5, panes_->widget(0)->minimumSizeHint().height());
        panes_->setSizes({table, std::max(0, total - table)});
        panesSized_ = true;
    };
    if (isVisible()) {
        share();
    } else {
        QTimer::singleShot(0, this, share);
    }
}

void MainWindow::HideProfile()
{
    const bool hadFocus = profile_->isAncestorOf(QApplication::focusWidget());
    profile_->hide();
    if (hadFocus) {
        list_->setFocus(Qt::OtherFocusReason);
    }
}

int MainWindow::CurrentRow() const
{
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : selectedRow_;
}

void MainWindow::FollowProfile()
{
    if (!ProfileShown()) {
        return;
    }
    const std::optional<int> stretch = ProfileStretchOfRow(state_, selectedRow_);
    const std::size_t row = stretch ? static_cast<std::size_t>(selectedRow_) : 0;
    if (row >= view_.rows.size() || state_.loadedFile.activityCount() == 0) {
        profile_->Clear();
        return;
    }
    // The blank row shows the complete activity.
    profile_->Show(state_, stretch.value_or(completeActivityStretch), FromCore(view_.rows[row][0]));
}

void MainWindow::reject()
{
}

void MainWindow::ShowTitle()
{
    const QString name = DecodedPath(state_.loadedFile.name);
    if (name.isEmpty()) {
        setWindowTitle(QStringLiteral("Drovik"));
        return;
    }
    // The title bar is the desktop's, in a font of its own: the window's
    // font and width less room for its buttons are the best guess of it.
    // A name that fits stays whole; one that does not keeps its start and
    // its extension, which tell files apart, as the file's label does.
    const QString suffix = QStringLiteral(" - Drovik");
    const QFontMetrics metrics(font());
    const int room = width() - metrics.horizontalAdvance(suffix) - 12 * metrics.averageCharWidth();
    const QString shown = metrics.horizontalAdvance(name) <= room
                              ? name
                              : metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 10 * metrics.averageCharWidth()));
    setWindowTitle(shown + suffix);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowTitle();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter commits the entry last focused and never closes the window.
        OnOK();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (loading_) {
        event->ignore();
        return;
    }
    closing_ = true;
    ReturnOptions(state_, settings_);
    QDialog::done(QDialog::Accepted);
    event->accept();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Only the window's background: the edits and the list have their own menus.
    QWidget* under = childAt(event->pos());
    if (under != nullptr && qobject_cast<QLabel*>(under) == nullptr &&
        qobject_cast<QGroupBox*>(under) == nullptr && under != panes_) {
        event->ignore();
        return;
    }
    const std::unique_ptr<QMenu> menu = CreateWindowMenu();
    menu->exec(event->globalPos());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = focusIds_.find(watched);
    if (found != focusIds_.end()) {
        const int id = found->second;
        if (event->type() == QEvent::FocusIn) {
            state_.focusedControl = id;
        } else if (event->type() == QEvent::FocusOut && !updating_ && !closing_ &&
                   (id == idThreshold || id == idSegmentLength || id == idMinimumStop) &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Leaving an edit commits it, also when a dialog takes the focus away.
            CommitEntry(id);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::ShowView()
{
    updating_ = true;
    list_->setUpdatesEnabled(false);

    ShowControlTexts();

    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);
    Action(Command::ActivityZone)->setChecked(state_.timeZone.activityZone);
    Action(Command::ComputerZone)->setChecked(!state_.timeZone.activityZone);

    auto* activities = static_cast<QComboBox*>(Control(idActivityList));
    if (shownActivityEntries_ != view_.activityEntries) {
        activities->clear();
        for (const std::string& entry : view_.activityEntries) {
            activities->addItem(FromCore(entry));
        }
        shownActivityEntries_ = view_.activityEntries;
    }
    if (view_.selectedActivityItem >= 0 && view_.selectedActivityItem < activities->count()) {
        activities->setCurrentIndex(view_.selectedActivityItem);
    }

    model_->Refresh();
    FitColumns();
    ShowListPage(stopsPage_, view_.stops);
    ShowListPage(effortsPage_, view_.bestEfforts);
    if (selectedRow_ >= static_cast<int>(view_.rows.size())) {
        selectedRow_ = 0;
    }
    if (!view_.rows.empty()) {
        list_->setCurrentIndex(model_->index(selectedRow_, 0));
    }

    ShowVisibility();
    ShowTitle();

    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
    updating_ = false;
    FollowProfile();

    // Every view shown comes from a rebuild just made: one whose rows did not
    // fit is told once, over the window that shows what did.
    if (view_.rowsOutOfMemory) {
        view_.rowsOutOfMemory = false;
        sink_->ShowMessage(notEnoughMemoryForTableMessage);
    }
}

// Every control's text as the view has it, with its mnemonic.
void MainWindow::ShowControlTexts()
{
    for (const ControlTemplate& t : windowTemplate) {
        QWidget* widget = controls_[t.id];
        QString text = FromCore(view_.control(t.id).text);
        if (const Mnemonic* mnemonic = MnemonicOf(t.id)) {
            text = WithMnemonic(text, mnemonic->letter);
        }
        switch (t.kind) {
        case Kind::Button:
            static_cast<QPushButton*>(widget)->setText(text);
            break;
        case Kind::Label:
        case Kind::RightLabel:
        case Kind::Framed:
            static_cast<QLabel*>(widget)->setText(text);
            break;
        case Kind::CheckBox:
            static_cast<QCheckBox*>(widget)->setText(text);
            break;
        case Kind::Edit:
            if (auto* edit = static_cast<QLineEdit*>(widget); edit->text() != text) {
                // A refusal told of the text replaced: what is shown now was accepted.
                ClearEntryRefused(*edit);
                edit->setText(text);
            }
            writtenEntries_[t.id] = text;
            break;
        case Kind::Group:
            static_cast<QGroupBox*>(widget)->setTitle(text);
            break;
        case Kind::DropList:
        case Kind::DropCombo:
        case Kind::List:
            break;
        }
    }
    // The whole path where the name is cut, or where it is not enough to tell.
    Control(idFileName)->setToolTip(DecodedPath(loadedPath_));
}

// Which controls, tabs and commands are shown and enabled.
void MainWindow::ShowVisibility()
{
    // A file without an activity keeps its name on screen above the notice.
    // The core leaves the name hidden then, so that the report and the
    // exports of such a file stay as they were.
    const bool noticeShown = !view_.notice.empty();
    notice_->setText(FromCore(view_.notice));
    notice_->setVisible(noticeShown);
    for (int id = idFirstTableControl; id <= lastControlId; ++id) {
        if (QWidget* widget = Control(id)) {
            const bool named = noticeShown && (id == idFileNameLabel || id == idFileName);
            widget->setVisible(view_.control(id).shown || named);
            widget->setEnabled(view_.control(id).enabled || named);
        }
    }
    tabs_->setVisible(view_.control(idStatisticsList).shown);
    // A label and its control go together when the options wrap.
    for (int id : {idThreshold, idDecimalPlaces, idSegmentLength, idMinimumStop}) {
        if (QWidget* pair = Control(id)->parentWidget(); pair != Control(optionsGroupId)) {
            pair->setVisible(!Control(id)->isHidden());
        }
    }
    const bool tableShown = view_.control(idStatisticsList).shown && !view_.rows.empty();
    for (Command command : {Command::SaveTable, Command::CopyTable, Command::Profile}) {
        if (QAction* action = Action(command)) {
            action->setEnabled(tableShown);
        }
    }
}

void MainWindow::FitColumns()
{
    const QFontMetrics metrics(list_->font());
    const int cellMargin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    // Where every digit is as wide as "0", a text measures as its digits-as-zeros
    // shape, and a long list has only a handful of shapes per column.
    const int zeroWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    bool evenDigits = true;
    for (char digit = '1'; digit <= '9'; ++digit) {
        evenDigits = evenDigits && metrics.horizontalAdvance(QLatin1Char(digit)) == zeroWidth;
    }
    QHeaderView* header = list_->horizontalHeader();
    const int columns = columnCount + static_cast<int>(view_.figureColumns.size());
    for (int column = 0; column < columns; ++column) {
        std::unordered_set<std::string> shapes;
        for (std::size_t i = 0; i < view_.rows.size(); ++i) {
            std::string shape;
            if (column < columnCount) {
                shape = view_.rows[i][static_cast<std::size_t>(column)];
            } else if (i < view_.figureRows.size()) {
                shape = view_.figureRows[i][static_cast<std::size_t>(
                    view_.figureColumns[static_cast<std::size_t>(column - columnCount)])];
            }
            if (evenDigits) {
                std::replace_if(shape.begin(), shape.end(),
                                [](char c) { return c >= '1' && c <= '9'; }, '0');
            }
            shapes.insert(std::move(shape));
        }
        int contentWidth = 0;
        for (const std::string& shape : shapes) {
            contentWidth = std::max(contentWidth, metrics.horizontalAdvance(FromCore(shape)) + cellMargin);
        }
        const int titleWidth = std::max(contentWidth, header->sectionSizeHint(column));
        int width = std::max(contentWidth, titleWidth);
        if (width <= narrowestColumn) {
            width = narrowestColumn;
        }
        list_->setColumnWidth(column, width);
    }
}

} // namespace drovik
