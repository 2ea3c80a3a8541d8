// The window itself: its making, what it remembers, and the events it answers.

#include "shell/main_window.h"

#include "shell/application_icon.h"
#include "shell/dialog_units.h"
#include "shell/message_box_sink.h"
#include "shell/profile_view.h"
#include "shell/settings_store.h"
#include "shell/window_extras.h"
#include "shell/window_template.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>

#include <memory>

namespace drovik {

namespace {

// The size the window would like, in dialog units: the template's width and
// room for the profile under the list.
constexpr int preferredWidth = 749;
constexpr int preferredHeight = 440;
constexpr double largestShareOfScreen = 0.9;

} // namespace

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
    extras_->SetSaveFolder(memory.saveFolder);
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
        FitListsToPane();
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
    memory.saveFolder = extras_->SaveFolder();
    memory.hiddenColumns.clear();
    for (const FigureColumn column : allFigureColumns) {
        const auto c = static_cast<std::size_t>(column);
        if (view_.figureChoice.hidden[c]) {
            memory.hiddenColumns.append(QLatin1String(figureColumnNames[c]));
        }
    }
    return memory;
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
    // Enter on a button presses it, as on a dialog's button: no button of
    // the window is auto-default, which would press it by itself.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* button = qobject_cast<QPushButton*>(watched); button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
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

} // namespace drovik
