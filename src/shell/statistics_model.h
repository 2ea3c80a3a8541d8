#pragma once

// The window's lists as Qt item models, read in place from its TableView.

#include "presentation/statistics_table.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <string>

namespace drovik {

// A grid of texts read in place, so that a file cut into 100,000 segments
// costs no copy and no widget per cell; the two lists below say only where
// their cells and titles are.
class TextGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts have been rebuilt: everything shown is read again.
    void Refresh();

private:
    virtual std::size_t Rows() const = 0;
    virtual std::size_t Columns() const = 0;
    // Empty for a cell the row does not hold.
    virtual const std::string& Cell(std::size_t row, std::size_t column) const = 0;
    virtual const std::string& Title(std::size_t column) const = 0;
};

// The statistics list: the rows and titles of the window's TableView.
class StatisticsModel final : public TextGridModel {
public:
    explicit StatisticsModel(const TableView& view, QObject* parent = nullptr);

    // The blank row between the complete activity and the segments only
    // parts them: it can be neither selected nor reached by the keys.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The ten columns, then the figure columns the rebuild chose.
    std::size_t Rows() const override { return view_.rows.size(); }
    std::size_t Columns() const override { return drovik::columnCount + view_.figureColumns.size(); }
    const std::string& Cell(std::size_t row, std::size_t column) const override;
    const std::string& Title(std::size_t column) const override;

    const TableView& view_;
    std::array<std::string, figureColumnCount> figureTitles_;
};

// A list beside the segment table (the stops, the best efforts).
class ListModel final : public TextGridModel {
public:
    explicit ListModel(const ListTable& list, QObject* parent = nullptr) : TextGridModel(parent), list_(list) {}

private:
    std::size_t Rows() const override { return list_.rows.size(); }
    std::size_t Columns() const override { return list_.titles.size(); }
    const std::string& Cell(std::size_t row, std::size_t column) const override;
    const std::string& Title(std::size_t column) const override { return list_.titles[column]; }

    const ListTable& list_;
};

} // namespace drovik
