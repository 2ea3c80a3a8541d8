/*
 * Answers a Qt view's requests for the statistics table and the lists beside it. The shared base
 * checks each index, asks the subclass for the text by reference and converts that one text to a
 * QString. The models keep references to their tables, so a table must outlive its model, and a
 * rebuild of its texts must be followed by Refresh.
 */
#include "shell/statistics_model.h"

#include <algorithm>

namespace drovik {

namespace {

// Row 0 is the complete activity, row 1 the blank row, the segments after it.
constexpr int blankRow = 1;

} // namespace

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell, and a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(Rows());
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Columns());
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    // Cell indexes its row unchecked, so an index past the end has to stop here.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount()) {
        return {};
    }
    return QString::fromStdString(Cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column())));
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(Title(static_cast<std::size_t>(section)));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

void TextGridModel::Refresh()
{
    // A full reset, since a rebuild can change the counts of rows and columns too.
    beginResetModel();
    endResetModel();
}

StatisticsModel::StatisticsModel(const TableView& view, QObject* parent) : TextGridModel(parent), view_(view)
{
    for (std::size_t c = 0; c < figureTitles_.size(); ++c) {
        figureTitles_[c] = figureColumnTitles[c];
    }
}

Qt::ItemFlags StatisticsModel::flags(const QModelIndex& index) const
{
    // Row 1 is inert while its fixed cells are all empty; with text in one it keeps the usual
    // flags.
    if (index.isValid() && index.row() == blankRow && static_cast<std::size_t>(index.row()) < view_.rows.size()) {
        const TableRow& cells = view_.rows[blankRow];
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); })) {
            return Qt::NoItemFlags;
        }
    }
    return TextGridModel::flags(index);
}

const std::string& StatisticsModel::Cell(std::size_t row, std::size_t column) const
{
    static const std::string none;
    if (column < drovik::columnCount) {
        return view_.rows[row][column];
    }
    // With ten fixed columns, column 11 is figureColumns[1], whose value picks the text within the
    // figure row. A row past the end of figureRows reads as empty.
    const auto figure = static_cast<std::size_t>(view_.figureColumns[column - drovik::columnCount]);
    return row < view_.figureRows.size() ? view_.figureRows[row][figure] : none;
}

const std::string& StatisticsModel::Title(std::size_t column) const
{
    if (column < drovik::columnCount) {
        return view_.columnTitles[column];
    }
    return figureTitles_[static_cast<std::size_t>(view_.figureColumns[column - drovik::columnCount])];
}

const std::string& ListModel::Cell(std::size_t row, std::size_t column) const
{
    static const std::string none;
    // A row may hold fewer cells than the list has titles.
    const std::vector<std::string>& cells = list_.rows[row];
    return column < cells.size() ? cells[column] : none;
}

} // namespace drovik
