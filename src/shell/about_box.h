#pragma once

// The About box and the version it shows.

#include <QDialog>
#include <QString>

class QWidget;

namespace drovik {

// Major * 100 + minor: 104 is version 1.04.
constexpr int versionNumber = 104;

// The three lines of the About box: name and version, the build's date and
// time, and what the program is for.
QString AboutText();

// The About box: the icon, the About text (control 1001) and OK.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

// Runs the About box modally and returns when it is closed.
void ShowAboutBox(QWidget* parent);

} // namespace drovik
