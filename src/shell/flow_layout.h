#pragma once

// A layout that wraps the option controls onto a second row where the window is narrow.

#include <QLayout>
#include <QList>

namespace drovik {

// Lays its items out in rows, left to right, starting a new row when the
// next item does not fit: the options stay on one row where the window is
// wide enough and wrap where it is not. Its minimum width is the narrowest
// at which they take no more than `rowsAtMost` rows, so that a window at its
// minimum width is never made taller than those rows need.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent, int rowsAtMost = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false) and
    // returns the height they take.
    int Arrange(const QRect& rect, bool place) const;
    int HorizontalGap() const;
    // The rows the items take at `width`.
    int RowCount(int width) const;
    int VerticalGap() const;

    QList<QLayoutItem*> items_;
    int rowsAtMost_;
};

} // namespace drovik
