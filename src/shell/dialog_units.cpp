#include "shell/dialog_units.h"

#include <QFontMetrics>

#include <cmath>

namespace drovik {

DialogUnits::DialogUnits(const QFont& font)
{
    // The average width is that of the 52 letters, rounded to the nearest
    // pixel; a font's own average counts digits and signs and comes out narrower.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseWidth_ = (letters / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::X(int units) const
{
    return static_cast<int>(std::lround(units * baseWidth_ / 4.0));
}

int DialogUnits::Y(int units) const
{
    return static_cast<int>(std::lround(units * baseHeight_ / 8.0));
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const
{
    return QSize(X(width), Y(height));
}

} // namespace drovik
