/*
 * Builds the About text and shows it in a small modal box of fixed size. The constructor places
 * the icon, text and OK button by hand in dialog units of the box's own font, then measures the
 * text and passes what it needs beyond the template on to the button and the outer size.
 * ShowAboutBox keeps the box on the stack, so it is gone when exec returns.
 */
#include "shell/about_box.h"

#include "shell/application_icon.h"
#include "shell/dialog_units.h"

#include "build_date.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace drovik {

namespace {
constexpr int aboutTextId = 1001;
constexpr int okButtonId = 1;
constexpr int iconPixels = 32;
} // namespace

QString AboutText()
{
    // 104 / 100 gives 1 and 104 % 100 gives 4, padded to two digits: v1.04.
    return QString::asprintf("%s v%d.%02d\nCompiled: %s\n%s\n%s\n%s", "Drovik", versionNumber / 100,
                             versionNumber % 100, DROVIK_BUILD_DATE, "Timing of GPS activities", copyrightText,
                             licenceText);
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About Drovik"));
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setGeometry(units.Rect(14, 14, 21, 20));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setPixmap(ApplicationIcon().pixmap(iconPixels, iconPixels));

    auto* text = new QLabel(AboutText(), this);
    text->setObjectName(QStringLiteral("control%1").arg(aboutTextId));
    text->setProperty("controlId", aboutTextId);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QRect textArea = units.Rect(41, 13, 107, 27);
    // The box grows to its text rather than cut it: the licence's lines are
    // longer than the template's three.
    const int extra = std::max(0, text->sizeHint().width() - textArea.width());
    const int extraHeight = std::max(0, text->sizeHint().height() - textArea.height());
    textArea.setWidth(textArea.width() + extra);
    textArea.setHeight(textArea.height() + extraHeight);
    text->setGeometry(textArea);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("control%1").arg(okButtonId));
    ok->setProperty("controlId", okButtonId);
    // Moved by the same surplus as the text grew, so OK keeps its gap below the text and its
    // margin of 8 units (162 - 154) at the right edge.
    ok->setGeometry(units.Rect(104, 44, 50, 14).translated(extra, extraHeight));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(162, 65) + QSize(extra, extraHeight));
}

void ShowAboutBox(QWidget* parent)
{
    AboutBox box(parent);
    box.exec();
}

} // namespace drovik
