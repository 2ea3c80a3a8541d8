#pragma once

// The statistics list for Qt's view, read from the TableView in place.

#include "presentation/statistics_table.h"

#include <QAbstractTableModel>

namespace drovik {

// The statistics list as the view sees it: the rows and titles of the
// window's TableView, read in place, so that a file cut into 100,000
// segments costs no copy and no widget per cell.
class StatisticsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StatisticsModel(const TableView& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The TableView has been rebuilt: everything shown is read again.
    void Refresh();

private:
    const TableView& view_;
};

// A list beside the segment table (the stops, the best efforts), read in
// place from the window's TableView.
class ListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(const ListTable& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list has been rebuilt: everything shown is read again.
    void Refresh();

private:
    const ListTable& list_;
};

} // namespace drovik
