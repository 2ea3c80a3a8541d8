#pragma once

// Sizes in dialog units, so the window keeps its proportions with any font.

#include <QFont>
#include <QRect>
#include <QSize>

namespace drovik {

// The windows are laid out in dialog units: a quarter of the font's average
// character width across, an eighth of its height down, so that the layout
// keeps its proportions with any font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int baseWidth_;
    int baseHeight_;
};

} // namespace drovik
