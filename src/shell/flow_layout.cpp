/*
 * Wraps items into rows by their size hints, skipping empty ones. One routine, Arrange, serves
 * both to measure and to place, so the height promised for a width is the height then used.
 * RowCount repeats its wrapping test without placing anything, and minimumSize uses that to search
 * for a width. The two tests must stay in step, or the minimum width would allow more rows than it
 * should.
 */
#include "shell/flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace drovik {

// At least one row, since no width could bring visible items down to zero rows.
FlowLayout::FlowLayout(QWidget* parent, int rowsAtMost) : QLayout(parent), rowsAtMost_(std::max(1, rowsAtMost))
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The narrowest width at which the items take no more rows than allowed:
    // from the widest item up, a few pixels at a time.
    int widest = 0;
    // Counts a gap after every item, the last too, so it is never less than one full row and can
    // bound the search.
    int total = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        widest = std::max(widest, item->sizeHint().width());
        total += item->sizeHint().width() + HorizontalGap();
    }
    const QMargins margins = contentsMargins();
    constexpr int stepPixels = 4;
    int width = widest + margins.left() + margins.right();
    // Three items of 100 with gaps of 9 and no margins need 209 for two rows; steps of 4 from 100
    // stop at 212.
    while (width < total + margins.left() + margins.right() && RowCount(width) > rowsAtMost_) {
        width += stepPixels;
    }
    return {width, heightForWidth(width)};
}

int FlowLayout::RowCount(int width) const
{
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right();
    int rows = 0;
    int x = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const int itemWidth = item->sizeHint().width();
        // The first item opens a row even when it is wider than the room, as in Arrange.
        if (rows == 0 || x + itemWidth > room) {
            ++rows;
            x = 0;
        }
        x += itemWidth + HorizontalGap();
    }
    return rows;
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        width += item->sizeHint().width() + (width > 0 ? HorizontalGap() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::HorizontalGap() const
{
    const QWidget* owner = parentWidget();
    const int gap = owner != nullptr ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, owner) : -1;
    // A style may give no single spacing and return a negative value; 9 is then used, as for a
    // spacing of 6.
    return gap >= 0 ? gap * 3 / 2 : 9;
}

int FlowLayout::VerticalGap() const
{
    const QWidget* owner = parentWidget();
    const int gap = owner != nullptr ? owner->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, owner) : -1;
    return gap >= 0 ? gap : 6;
}

int FlowLayout::Arrange(const QRect& rect, bool place) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // Items of one row share its height and are centred in it.
    QList<QLayoutItem*> row;
    // Runs once a row is complete, before y and rowHeight move on: only then is the tallest item
    // known. An item 20 high in a row of 30 moves down 5.
    const auto placeRow = [&] {
        if (!place) {
            return;
        }
        for (QLayoutItem* item : row) {
            const QRect at = item->geometry();
            const int height = std::min(rowHeight, item->sizeHint().height());
            item->setGeometry(QRect(at.x(), y + (rowHeight - height) / 2, at.width(), height));
        }
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // The row must hold something before it can wrap, so an item too wide for the area leaves
        // no blank row above it. QRect's right() is the last pixel inside, hence the + 1.
        if (!row.isEmpty() && x + size.width() > area.right() + 1) {
            placeRow();
            row.clear();
            x = area.x();
            y += rowHeight + VerticalGap();
            rowHeight = 0;
        }
        // An item wider than the area shrinks to it, but not below its own minimum: a hint of 200
        // with a minimum of 80 gets 150 in an area of 150.
        const int width = std::min(size.width(), std::max(item->minimumSize().width(), area.width()));
        if (place) {
            item->setGeometry(QRect(QPoint(x, y), QSize(width, size.height())));
        }
        row.append(item);
        x += width + HorizontalGap();
        rowHeight = std::max(rowHeight, size.height());
    }
    // The loop places a row only when the next one starts, so the last row is still waiting here.
    placeRow();
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace drovik
