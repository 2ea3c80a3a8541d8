#include "shell/statistics_model.h"

namespace drovik {

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Rows());
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Columns());
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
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
    beginResetModel();
    endResetModel();
}

const std::string& ListModel::Cell(std::size_t row, std::size_t column) const
{
    static const std::string none;
    const std::vector<std::string>& cells = list_.rows[row];
    return column < cells.size() ? cells[column] : none;
}

} // namespace drovik
