#pragma once

// The Help window: the program's manual page, rendered.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace drovik {

class WindowProbe;

// The manual page drovik(1) as the program carries it (roff source).
QString ManualPageSource();

// A manual page's roff source as HTML: the man macros a page uses (.TH,
// .SH, .SS, .PP, .LP, .P, .TP, .IP, .RS, .RE, .nf, .fi, .br, .B, .I and
// the alternating .BR, .RB, .IR, .RI, .BI, .IB) and the font and character
// escapes, a font lasting to the end of its line at the most; other
// requests and comments are left out, every text escaped.
QString ManualPageHtml(const QString& roff);

// The Help window, beside the main window (never modal): the manual page
// and a button to the About box.
class HelpWindow final : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent);

private:
    friend class WindowProbe; // the window tests read the page
    QTextBrowser* page_ = nullptr;
};

} // namespace drovik
