#include "shell/main_window.h"

#include "model/text.h"
#include "presentation/activity_lists.h"
#include "presentation/entry.h"
#include "presentation/load_pipeline.h"
#include "shell/about_box.h"
#include "shell/application_icon.h"
#include "shell/dialog_units.h"
#include "shell/entry_feedback.h"
#include "shell/message_box_sink.h"
#include "shell/statistics_model.h"
#include "shell/window_extras.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace drovik {

namespace {

enum class Kind {
    Button,
    Label,      // static text, left-aligned
    RightLabel, // static text, right-aligned
    Framed,     // sunken static text that ends a long text in an ellipsis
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
    int x, y, width, height; // dialog units
};

// Template 102, in template order.
constexpr ControlTemplate windowTemplate[] = {
    {1000, Kind::Button, "Open file", 30, 31, 50, 14},
    {1010, Kind::Framed, "Static", 146, 28, 182, 20},
    {1003, Kind::Label, "Filename", 113, 33, 29, 8},
    {1012, Kind::Framed, "Static", 146, 55, 119, 20},
    {1006, Kind::RightLabel, "Activity name", 85, 61, 55, 8},
    {1014, Kind::CheckBox, "Miles", 25, 269, 31, 10},
    {1007, Kind::RightLabel, "Moving threshold (kph)", 118, 270, 104, 8},
    {1016, Kind::Edit, "", 229, 264, 56, 20},
    {1015, Kind::CheckBox, "Speed", 76, 269, 41, 10},
    {1013, Kind::Framed, "Static", 339, 55, 91, 20},
    {1005, Kind::RightLabel, "Activity date", 276, 61, 55, 8},
    {1011, Kind::DropList, "", 434, 32, 182, 168},
    {1004, Kind::RightLabel, "Selected activity", 334, 34, 94, 8},
    {1018, Kind::List, "", 17, 102, 715, 134},
    {1017, Kind::DropCombo, "", 362, 268, 29, 182},
    {1008, Kind::RightLabel, "Decimal places", 305, 270, 51, 8},
    {1019, Kind::RightLabel, "Resegment", 405, 270, 54, 8},
    {1020, Kind::Edit, "", 465, 264, 56, 20},
    {1021, Kind::RightLabel, minimumStopLabel, 527, 270, 84, 8},
    {1022, Kind::Edit, "", 615, 264, 56, 20},
    {1009, Kind::Group, "Options", 17, 248, 715, 47},
    {1002, Kind::Group, "Source file", 17, 12, 715, 74},
};

constexpr int templateWidth = 749;
constexpr int templateHeight = 311;
constexpr int optionsGroupId = 1009;
constexpr int decimalChoices = 7; // "0" to "6"
constexpr int narrowestColumn = 100; // pixels

// The controls that stay with the bottom edge when the window grows.
bool IsOptionControl(int id)
{
    return id == optionsGroupId || id == idMiles || id == idSpeed || id == idThresholdLabel ||
           id == idThreshold || id == idDecimalPlaces || id == 1008 || id == idResegmentLabel ||
           id == idSegmentLength || id == idMinimumStopLabel || id == idMinimumStop;
}

// A sunken text that shows as much of a long name as fits, then "...".
class FramedText final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const int inset = fontMetrics().averageCharWidth() / 2;
        const QRect area = contentsRect().adjusted(inset, 0, -inset, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QString FromCore(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString ChooseActivityFile(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent, QStringLiteral("Open"), startFolder,
                       QStringLiteral("GPX, TCX & FIT Files (*.gpx *.tcx *.fit)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("gpx"));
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

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::OnHelp);

    view_.withLists = true; // the Stops and Best efforts tabs
    view_.control(idResegmentLabel).shown = false;
    view_.control(idResegmentLabel).enabled = false;
    view_.control(idSegmentLength).shown = false;
    view_.control(idSegmentLength).enabled = false;
    RebuildStatisticsTable(state_, view_);
    ShowView();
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
    templateSize_ = units.Size(templateWidth, templateHeight);
    resize(templateSize_);
    setMinimumSize(templateSize_);

    std::vector<QWidget*> tabOrder;
    for (const ControlTemplate& t : windowTemplate) {
        const QString text = QString::fromLatin1(t.text);
        view_.control(t.id).text = t.text;
        QWidget* widget = nullptr;
        QRect geometry = units.Rect(t.x, t.y, t.width, t.height);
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
        case Kind::Framed: {
            auto* label = new FramedText(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            widget = label;
            break;
        }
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
            connect(edit, &QLineEdit::textEdited, this, [edit] { ClearEntryRefused(*edit); });
            widget = edit;
            break;
        }
        case Kind::DropList: {
            auto* combo = new QComboBox(this);
            combo->setMaxVisibleItems(units.Y(t.height) / std::max(1, fontMetrics().height()));
            connect(combo, &QComboBox::activated, this, &MainWindow::OnActivitySelected);
            geometry.setHeight(combo->sizeHint().height());
            widget = combo;
            break;
        }
        case Kind::DropCombo: {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (int i = 0; i < decimalChoices; ++i) {
                combo->addItem(QString::number(i));
            }
            // Only a choice from the list counts; typing can do no more than pick one.
            combo->lineEdit()->setValidator(new QIntValidator(0, decimalChoices - 1, combo));
            connect(combo, &QComboBox::activated, this, &MainWindow::OnDecimalsSelected);
            geometry.setHeight(combo->sizeHint().height());
            focusIds_[combo->lineEdit()] = t.id;
            widget = combo;
            break;
        }
        case Kind::List: {
            // The list is the first of three tabs at its place; the tabs
            // take its geometry, and it keeps its id.
            tabs_ = new QTabWidget(this);
            tabs_->setObjectName(QStringLiteral("tableTabs"));
            tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* list = new QTableView(page);
            layout->addWidget(list);
            tabs_->addTab(page, QStringLiteral("Segments"));
            model_ = new StatisticsModel(view_, this);
            list->setModel(model_);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            list->setSortingEnabled(false);
            list->setShowGrid(false);
            list->setWordWrap(false);
            list->verticalHeader()->hide();
            // Rows of one height let the view place 100,000 of them without measuring any.
            list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
            list->horizontalHeader()->setSectionsClickable(false);
            list->horizontalHeader()->setHighlightSections(false);
            list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            list_ = list;
            widget = list;
            break;
        }
        case Kind::Group: {
            auto* group = new QGroupBox(text, this);
            widget = group;
            break;
        }
        }
        if (t.kind == Kind::List) {
            stopsPage_ = AddListPage(view_.stops, "Stops");
            effortsPage_ = AddListPage(view_.bestEfforts, "Best efforts");
        }
        widget->setObjectName(QStringLiteral("control%1").arg(t.id));
        widget->setProperty("controlId", t.id);
        controls_[t.id] = widget;
        templateGeometry_[t.id] = geometry;
        PlaceControl(t.id);
        if (t.kind == Kind::Group) {
            // A frame lies behind what it frames, so it never takes their clicks.
            widget->lower();
        }
        if (widget->focusPolicy() != Qt::NoFocus) {
            tabOrder.push_back(widget);
        }
        if (t.kind == Kind::List) {
            // Only the list of the tab on display takes the focus.
            tabOrder.push_back(stopsPage_.view);
            tabOrder.push_back(effortsPage_.view);
        }
        if (t.id == idMiles || t.id == idSpeed || t.id == idThreshold ||
            t.id == idDecimalPlaces || t.id == idSegmentLength || t.id == idMinimumStop) {
            focusIds_[widget] = t.id;
            widget->installEventFilter(this);
        }
    }
    if (auto* decimals = qobject_cast<QComboBox*>(Control(idDecimalPlaces))) {
        decimals->lineEdit()->installEventFilter(this);
    }
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    // In the list's place while the file on screen holds no activity.
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("noticeText"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    notice_->hide();
    PlaceControl(idStatisticsList);

    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);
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
    page.view->verticalHeader()->hide();
    page.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    page.view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    page.view->horizontalHeader()->setSectionsClickable(false);
    page.view->horizontalHeader()->setHighlightSections(false);
    page.view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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

QWidget* MainWindow::Control(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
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
    CommitFocusedEntry();
    const QString path = chooser_(this, FromCore(settings_.loadPath));
    if (path.isEmpty()) {
        return;
    }
    OpenPath(path);
}

void MainWindow::OpenPath(const QString& chosen)
{
    const std::string path = QFile::encodeName(QFileInfo(chosen).absoluteFilePath()).toStdString();
    // The folder is remembered before the read, whatever comes of it; one too
    // long to be remembered whole is not remembered at all.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (folder.size() <= maxTextLength) {
        settings_.loadPath = folder;
    }
    const LoadOutcome outcome = LoadActivityFile(state_, view_, path, *sink_);
    if (outcome == LoadOutcome::Loaded) {
        loadedPath_ = path;
    } else if (outcome == LoadOutcome::TimeSequenceFailed) {
        loadedPath_.clear();
    }
    // A new file may take the very memory of the one it replaces, so the
    // profile cannot tell the two apart by their points: it is told here.
    if (extras_ != nullptr
        && (outcome == LoadOutcome::Loaded || outcome == LoadOutcome::TimeSequenceFailed)) {
        extras_->FileReplaced();
    }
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

void MainWindow::OnActivitySelected(int index)
{
    if (index < 0 || index >= state_.loadedFile.activityCount()) {
        return;
    }
    state_.selectedActivity = index;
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

void MainWindow::reject()
{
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
        qobject_cast<QGroupBox*>(under) == nullptr) {
        event->ignore();
        return;
    }
    const std::unique_ptr<QMenu> menu = CreateWindowMenu();
    menu->exec(event->globalPos());
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    for (const ControlTemplate& t : windowTemplate) {
        PlaceControl(t.id);
    }
}

void MainWindow::PlaceControl(int id)
{
    const int grownWidth = std::max(0, width() - templateSize_.width());
    const int grownHeight = std::max(0, height() - templateSize_.height());
    QRect geometry = templateGeometry_[id];
    QWidget* widget = controls_[id];
    if (id == idStatisticsList) {
        geometry.adjust(0, 0, grownWidth, grownHeight);
        tabs_->setGeometry(geometry);
        if (notice_ != nullptr) {
            notice_->setGeometry(geometry);
        }
        return;
    }
    if (IsOptionControl(id)) {
        geometry.translate(0, grownHeight);
    }
    // A label or check box whose text is wider in this font than in the
    // template's grows away from the side it is aligned to, rather than cut its text.
    const bool isLabel = qobject_cast<QLabel*>(widget) != nullptr &&
                         dynamic_cast<FramedText*>(widget) == nullptr;
    if (isLabel || qobject_cast<QCheckBox*>(widget) != nullptr) {
        const int needed = widget->sizeHint().width();
        if (needed > geometry.width()) {
            const bool rightAligned =
                isLabel && (static_cast<QLabel*>(widget)->alignment() & Qt::AlignRight);
            if (rightAligned) {
                geometry.setLeft(geometry.right() + 1 - needed);
            } else {
                geometry.setWidth(needed);
            }
        }
    }
    widget->setGeometry(geometry);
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

    for (const ControlTemplate& t : windowTemplate) {
        QWidget* widget = controls_[t.id];
        const QString text = FromCore(view_.control(t.id).text);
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

    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);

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

    for (const ControlTemplate& t : windowTemplate) {
        PlaceControl(t.id);
    }
    model_->Refresh();
    FitColumns();
    ShowListPage(stopsPage_, view_.stops);
    ShowListPage(effortsPage_, view_.bestEfforts);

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

    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
    if (extras_ != nullptr) {
        extras_->Follow();
    }
    updating_ = false;

    // Every view shown comes from a rebuild just made: one whose rows did not
    // fit is told once, over the window that shows what did.
    if (view_.rowsOutOfMemory) {
        view_.rowsOutOfMemory = false;
        sink_->ShowMessage(notEnoughMemoryForTableMessage);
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
    for (int column = 0; column < columnCount; ++column) {
        std::unordered_set<std::string> shapes;
        for (const TableRow& row : view_.rows) {
            std::string shape = row[static_cast<std::size_t>(column)];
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
