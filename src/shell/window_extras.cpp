#include "shell/window_extras.h"

#include "model/text.h"
#include "presentation/list_export.h"
#include "presentation/numbers_export.h"
#include "presentation/profile_series.h"
#include "presentation/spreadsheet_csv.h"
#include "presentation/table_export.h"
#include "shell/main_window.h"
#include "shell/profile_view.h"
#include "shell/table_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

namespace drovik {

// The dialog reports the chosen file type by writing its text into `filter`, so the form is found
// by comparing that text. The two filter texts must therefore differ, and whatever is not the
// numbers filter counts as AsShown. After a cancel the path is empty and the form has no meaning.
SaveChoice ChooseCsvFile(QWidget* parent, const QString& suggested)
{
    const QString asShown = QString::fromLatin1(csvAsShownFilter);
    const QString numbers = QString::fromLatin1(csvNumbersFilter);
    QString filter = asShown;
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save table as CSV"), suggested,
                                                      asShown + QStringLiteral(";;") + numbers, &filter);
    return SaveChoice(path, filter == numbers ? SaveForm::Numbers : SaveForm::AsShown);
}

WindowExtras::WindowExtras(MainWindow& window, const SavedSettings& settings, MessageSink& sink,
                           QTableView& list, SaveChooser chooser)
    : QObject(&window),
      window_(window),
      settings_(settings),
      sink_(sink),
      list_(list),
      chooser_(std::move(chooser))
{
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex under = list_.indexAt(at);
        const std::unique_ptr<QMenu> menu = CreateTableMenu(under.isValid() ? under.row() : -1);
        menu->exec(list_.viewport()->mapToGlobal(at));
    });
    // The column titles are where one looks for the columns to show.
    list_.horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_.horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::unique_ptr<QMenu> menu = CreateHeaderMenu();
        menu->exec(list_.horizontalHeader()->mapToGlobal(at));
    });
    connect(&list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenProfileOfRow(index.row()); });
    list_.installEventFilter(this);
    // The lists of the other tabs have the same menu; it acts on the tab on display.
    otherLists_ = {window_.ListView(ListKind::Stops), window_.ListView(ListKind::BestEfforts)};
    for (QTableView* other : otherLists_) {
        other->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(other, &QWidget::customContextMenuRequested, this, [this, other](const QPoint& at) {
            const std::unique_ptr<QMenu> menu = CreateTableMenu();
            menu->exec(other->viewport()->mapToGlobal(at));
        });
        other->installEventFilter(this);
    }
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    // The edits take dropped text of their own; a dropped file opens wherever
    // it lands.
    for (QWidget* child : window_.findChildren<QWidget*>()) {
        if (child->acceptDrops()) {
            child->installEventFilter(this);
        }
    }
}

WindowExtras::~WindowExtras() = default;

ProfileView& WindowExtras::Profile() const
{
    return window_.Profile();
}

// The text is made from the window's view data and not from the table widget, so the selection has
// no influence on what is copied.
void WindowExtras::CopyTable()
{
    switch (window_.ShownTab()) {
    case MainWindow::TableTab::Stops:
        QApplication::clipboard()->setText(ListAsTabText(window_.View().stops));
        break;
    case MainWindow::TableTab::BestEfforts:
        QApplication::clipboard()->setText(ListAsTabText(window_.View().bestEfforts));
        break;
    case MainWindow::TableTab::Segments:
        QApplication::clipboard()->setText(TableAsTabText(window_.View()));
        break;
    }
}

void WindowExtras::SaveTable()
{
    // Suggested: the activity file's name with .csv, in the folder of the
    // last save while it is there, else in the folder files open from.
    const QByteArray saveFolder = saveFolder_;
    const QString folder = !saveFolder.isEmpty() && QFileInfo(QFile::decodeName(saveFolder)).isDir()
                               ? QFile::decodeName(saveFolder)
                               : QFile::decodeName(QByteArray::fromStdString(settings_.loadPath));
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(window_.State().loadedFile.name)))
                             .completeBaseName();
    const MainWindow::TableTab tab = window_.ShownTab();
    const QString suffix = tab == MainWindow::TableTab::Stops         ? QStringLiteral("-stops.csv")
                           : tab == MainWindow::TableTab::BestEfforts ? QStringLiteral("-best-efforts.csv")
                                                                      : QStringLiteral(".csv");
    const SaveChoice choice = chooser_(&window_, folder + (name.isEmpty() ? QStringLiteral("table") : name) + suffix);
    if (!choice.path.isEmpty() && SaveTableTo(choice.path, choice.form)) {
        const QByteArray saved = QFile::encodeName(QFileInfo(choice.path).absolutePath());
        saveFolder_ = saved.endsWith('/') ? saved : saved + '/';
    }
}

bool WindowExtras::SaveTableTo(const QString& path, SaveForm form)
{
    // The tab on display, as shown or in the plain numbers of the report's
    // --format numbers.
    const MainWindow::TableTab tab = window_.ShownTab();
    const bool numbers = form == SaveForm::Numbers;
    const WindowState& state = window_.State();
    const std::string& file = window_.LoadedPath();
    std::string csv;
    if (tab == MainWindow::TableTab::Stops) {
        csv = numbers ? ListToNumbers(state, ListKind::Stops, file) : ListToCsv(window_.View(), ListKind::Stops);
    } else if (tab == MainWindow::TableTab::BestEfforts) {
        csv = numbers ? ListToNumbers(state, ListKind::BestEfforts, file)
                      : ListToCsv(window_.View(), ListKind::BestEfforts);
    } else {
        csv = numbers ? TableToNumbers(state, file) : TableToCsv(window_.View());
    }
    // These files are for spreadsheets: a name that reads as a formula is
    // saved as text. The report's numbers keep the bytes for programs.
    csv = GuardCsvForSpreadsheets(csv);
    QString error;
    if (!WriteWholeFile(path, QByteArray::fromStdString(csv), error)) {
        sink_.ShowMessage(CutText(PrintC("The table could not be saved as %s: %s",
                                         QFile::encodeName(path).constData(), error.toUtf8().constData())));
        return false;
    }
    return true;
}

// A negative row stops at the first test and never reaches the window.
bool WindowExtras::OpenProfileOfRow(int row)
{
    return row >= 0 && window_.ShowProfileOfRow(row);
}

// Built anew for each request, because the items and their enabling depend on the tab and row of
// that moment. The list is the parent, but the caller owns the menu through the returned pointer.
std::unique_ptr<QMenu> WindowExtras::CreateTableMenu(int row)
{
    auto menu = std::make_unique<QMenu>(&list_);
    QAction* copy = menu->addAction(QString::fromLatin1(copyTableText), this, &WindowExtras::CopyTable);
    // Shows the key beside the item; with the menu closed, eventFilter is what answers the key in
    // the lists.
    copy->setShortcut(QKeySequence::Copy);
    QAction* save = menu->addAction(QString::fromLatin1(saveTableText), this, &WindowExtras::SaveTable);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The profile is of a segment's row; the other tabs' lists have none.
    if (window_.ShownTab() == MainWindow::TableTab::Segments) {
        QAction* profile = menu->addAction(QString::fromLatin1(showProfileText), this,
                                           [this, row] { window_.ShowProfileOfRow(row); });
        profile->setShortcut(QKeySequence(Qt::Key_Enter));
        // Without a row the current one decides whether the item is enabled; with no current cell
        // that is -1 again. The action itself passes on `row` as it came.
        const int target = row >= 0 ? row : list_.currentIndex().row();
        profile->setEnabled(ProfileStretchOfRow(window_.State(), target).has_value());
        AddColumnsMenu(*menu);
    }
    return menu;
}

void WindowExtras::AddColumnsMenu(QMenu& menu)
{
    FillColumnsMenu(*menu.addMenu(QString::fromLatin1(columnsMenuText)));
}

std::unique_ptr<QMenu> WindowExtras::CreateHeaderMenu()
{
    auto menu = std::make_unique<QMenu>(&list_);
    AddColumnsMenu(*menu);
    return menu;
}

void WindowExtras::FillColumnsMenu(QMenu& columnsMenu)
{
    // Each figure column can be shown or hidden; one the selected activity
    // has no figure of is never shown, so its item cannot be used.
    QMenu* columns = &columnsMenu;
    const WindowState& state = window_.State();
    const Activity* activity = state.selectedActivity >= 0 && state.selectedActivity < state.loadedFile.activityCount()
                                   ? &state.loadedFile.activities[static_cast<std::size_t>(state.selectedActivity)]
                                   : nullptr;
    for (const FigureColumn column : allFigureColumns) {
        QAction* action = columns->addAction(QString::fromLatin1(figureColumnTitles[static_cast<std::size_t>(column)]));
        action->setCheckable(true);
        action->setChecked(!window_.FigureColumnHidden(column));
        action->setEnabled(activity != nullptr && ActivityHasFigure(*activity, column));
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { window_.SetFigureColumnHidden(column, !shown); });
    }
}

bool WindowExtras::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointers are compared: the window may be on its way out.
    const bool isList = watched == &list_ || watched == otherLists_[0] || watched == otherLists_[1];
    if (isList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The whole table, not only the cell under the cursor.
        CopyTable();
        return true;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Every drop of files is taken, so that a refused one can say why.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) {
            return false;
        }
        const DroppedFile dropped = JudgeDrop(*drop->mimeData());
        drop->acceptProposedAction();
        if (dropped.path.isEmpty()) {
            sink_.ShowMessage(dropped.refusal.toStdString());
            return true;
        }
        // As the file dialog does, taking the focus from an edit commits it.
        if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        window_.OpenPathBytes(dropped.path);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace drovik
