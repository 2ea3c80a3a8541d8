/*
 * Builds a fixed-size dialog without a layout: dialog units taken from the box's own font turn the
 * template's positions into pixels for the icon, the text and the button. The text is measured
 * before the button is placed, because its excess width also moves the button and widens the box.
 * Clicking OK accepts the dialog, which ends the exec that ShowAboutBox waits in.
 */
#include "shell/about_box.h"

#include "shell/application_icon.h"
#include "shell/dialog_units.h"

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
    // The minor number is padded to two digits: 104 splits into 1 and 4 and shows as v1.04.
    return QString::asprintf("%s v%d.%02d\nCompiled:%s %s\n%s", "Drovik", versionNumber / 100,
                             versionNumber % 100, __DATE__, __TIME__,
                             "Timing of GPS activities");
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
    // In a font wider than the template's the box grows rather than cut the build stamp.
    const int extra = std::max(0, text->sizeHint().width() - textArea.width());
    textArea.setWidth(textArea.width() + extra);
    textArea.setHeight(std::max(textArea.height(), text->sizeHint().height()));
    text->setGeometry(textArea);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("control%1").arg(okButtonId));
    ok->setProperty("controlId", okButtonId);
    // Moved by the same pixels that the box gains, so the gap to the right edge stays 162 - (104 +
    // 50) = 8 units.
    ok->setGeometry(units.Rect(104, 44, 50, 14).translated(extra, 0));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(162, 65) + QSize(extra, 0));
}

void ShowAboutBox(QWidget* parent)
{
    AboutBox box(parent);
    box.exec();
}

} // namespace drovik
