// The lists panel: the Stops and Best efforts tabs, totals and column widths.

#include "shell/main_window.h"

#include "shell/statistics_model.h"
#include "shell/window_template.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace drovik {

namespace {

// Builds the Stops and Best efforts tabs, fills them, and sets the row room and column widths of
// the lists. AddListPage runs once per tab while the window is built; ShowListPage then brings a
// page up to date whenever its list has changed. FitColumns serves the statistics list alone and
// works from the texts in view_, with this width as its floor. Hiding a figure column changes the
// choice kept in view_, from which the table is rebuilt and shown again.
constexpr int narrowestColumn = 100; // pixels

} // namespace

// Needs tabs_ and list_ to exist already. The returned pointers own nothing: the tab's widget is
// parent to the view and the summary, the window to the model.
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
    // Tab leaves the list instead of stepping from cell to cell; otherwise the window's key order
    // would get stuck here.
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

void MainWindow::FitListsToPane()
{
    // With the profile under them the lists keep room for one row, not two,
    // so that opening the pane adds less to the window's smallest height:
    // at scale 2 a 1600x1000 screen has 500 pixels for all of it.
    const int rows = ProfileShown() ? 1 : 2;
    for (QTableView* view : {list_, stopsPage_.view, effortsPage_.view}) {
        // Header, rows and both frame edges: with a header of 24, rows of 20 and a frame of 1 that
        // is 24 + 40 + 2 = 66 pixels for two rows, 46 for one.
        view->setMinimumHeight(view->horizontalHeader()->sizeHint().height() +
                               rows * view->verticalHeader()->defaultSectionSize() + 2 * view->frameWidth());
    }
}

MainWindow::TableTab MainWindow::ShownTab() const
{
    // Meaningful only after BuildPanes, since a tab widget without pages reports -1.
    return static_cast<TableTab>(tabs_->currentIndex());
}

QTableView* MainWindow::ListView(ListKind kind) const
{
    return kind == ListKind::Stops ? stopsPage_.view : effortsPage_.view;
}

void MainWindow::ShowListPage(const ListPage& page, const ListTable& list)
{
    // The model comes first, because the column widths below are measured from its cells. The note
    // and totals are read from `list`, so it must be the one this page's model was made for.
    page.model->Refresh();
    // Short lists: their columns fit their cells, with a little room, and
    // are never narrower than eight digits.
    constexpr int spareWidth = 8; // pixels
    constexpr int narrowestDigits = 8;
    page.view->resizeColumnsToContents();
    const int narrowest = fontMetrics().horizontalAdvance(QLatin1Char('0')) * narrowestDigits;
    for (int column = 0; column < page.model->columnCount(); ++column) {
        // With a "0" of 7 pixels the floor is 56: a column fitted at 40 becomes 48 and is raised
        // to 56, one fitted at 90 becomes 98.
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
    // With neither note nor totals the label is hidden, and the list takes its room.
    page.summary->setVisible(!lines.isEmpty());
}

bool MainWindow::FigureColumnHidden(FigureColumn column) const
{
    return view_.figureChoice.hidden[static_cast<std::size_t>(column)];
}

void MainWindow::SetFigureColumnHidden(FigureColumn column, bool hidden)
{
    view_.figureChoice.hidden[static_cast<std::size_t>(column)] = hidden;
    // The rebuild must come before ShowView, which would otherwise show the columns of the
    // previous choice.
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::FitColumns()
{
    const QFontMetrics metrics(list_->font());
    // The margin Qt's item delegate leaves on both sides of a text: a style value of 2 gives 2 *
    // (2 + 1) = 6 pixels.
    const int cellMargin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    // Where every digit is as wide as "0", a text measures as its digits-as-zeros
    // shape, and a long list has only a handful of shapes per column.
    const int zeroWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    bool evenDigits = true;
    for (char digit = '1'; digit <= '9'; ++digit) {
        // One digit of another width turns this off, and then each distinct text is measured as it
        // is.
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
                // The fixed columns come first, then the chosen figures. figureColumns translates
                // the place on screen into the figure's own slot in the row; a row without figures
                // leaves the text empty.
                shape = view_.figureRows[i][static_cast<std::size_t>(
                    view_.figureColumns[static_cast<std::size_t>(column - columnCount)])];
            }
            if (evenDigits) {
                // "12:34" and "58:07" both become "00:00" and are measured once.
                std::replace_if(shape.begin(), shape.end(),
                                [](char c) { return c >= '1' && c <= '9'; }, '0');
            }
            shapes.insert(std::move(shape));
        }
        int contentWidth = 0;
        for (const std::string& shape : shapes) {
            contentWidth = std::max(contentWidth, metrics.horizontalAdvance(FromCore(shape)) + cellMargin);
        }
        // The title counts too, so it is not cut off; in a list without rows it alone decides,
        // down to the floor of 100 pixels.
        const int titleWidth = std::max(contentWidth, header->sectionSizeHint(column));
        int width = std::max(contentWidth, titleWidth);
        if (width <= narrowestColumn) {
            width = narrowestColumn;
        }
        list_->setColumnWidth(column, width);
    }
}

} // namespace drovik
