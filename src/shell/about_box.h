#pragma once

// The About box and the version it shows.

#include <QDialog>
#include <QString>

class QWidget;

namespace drovik {

// Major * 100 + minor: 104 is version 1.04.
constexpr int versionNumber = 104;

// Who holds the program's rights and the licence it comes under, as the
// package's copyright file states them.
inline constexpr char copyrightText[] = "Copyright (C) 2026-2027 Halvane. All rights reserved.";
inline constexpr char licenceText[] =
    "Licence (Halvane): anyone who received Drovik may install and run it.\n"
    "It is given as it is, without warranty of any kind.";

// The lines of the About box: name and version, "Compiled: " and the day of
// the build (YYYY-MM-DD, UTC), what the program is for, the copyright and
// the licence.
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
