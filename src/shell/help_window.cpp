// The Help window and the small roff reader that renders the manual page.

#include "shell/help_window.h"

#include "shell/about_box.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace drovik {

namespace {

// The page's width and height in lines of text, as a terminal shows a
// manual page; the screen bounds both.
constexpr int pageColumns = 80;
constexpr int pageLines = 40;
// A share of the screen's free area, taken for width and height separately: 1000 free pixels allow
// 800.
constexpr double largestShareOfScreen = 0.8;

enum class Font { Roman, Bold, Italic };

// Roman is the page's plain state and has no tag, so Opening and Closing both return an empty
// string for it.
QString Opening(Font font)
{
    return font == Font::Bold ? QStringLiteral("<b>") : font == Font::Italic ? QStringLiteral("<i>") : QString();
}

QString Closing(Font font)
{
    return font == Font::Bold ? QStringLiteral("</b>") : font == Font::Italic ? QStringLiteral("</i>") : QString();
}

// A text line's escapes: fonts (\fB, \fI, \fR, \fP), characters (\-, \e,
// \(xx, \&, \ , \~, \|, \^) and the HTML its characters would make.
QString InlineHtml(const QString& text)
{
    QString html;
    Font font = Font::Roman;
    Font previous = Font::Roman;
    // Closes the old font before it opens the new one, so font tags don't overlap. `next` is taken
    // by value because \fP passes `previous`, which is overwritten here before `next` is used.
    // After \fB and then \fI, \fP returns to bold and remembers italic, so a second \fP would go
    // back to italic.
    const auto setFont = [&](Font next) {
        html += Closing(font);
        previous = font;
        font = next;
        html += Opening(font);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that ends the line has nothing to escape and prints as itself; this test
        // also keeps the read of the next character below within the text.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            if (c == QLatin1Char('&')) {
                html += QStringLiteral("&amp;");
            } else if (c == QLatin1Char('<')) {
                html += QStringLiteral("&lt;");
            } else if (c == QLatin1Char('>')) {
                html += QStringLiteral("&gt;");
            } else {
                html += c;
            }
            continue;
        }
        const QChar e = text[++i];
        if (e == QLatin1Char('f') && i + 1 < text.size()) {
            const QChar f = text[++i];
            setFont(f == QLatin1Char('B') ? Font::Bold
                    : f == QLatin1Char('I') ? Font::Italic
                    : f == QLatin1Char('P') ? previous
                                            : Font::Roman);
        } else if (e == QLatin1Char('-')) {
            html += QLatin1Char('-');
        } else if (e == QLatin1Char('e') || e == QLatin1Char('\\')) {
            html += QLatin1Char('\\');
        } else if (e == QLatin1Char(' ') || e == QLatin1Char('~')) {
            html += QStringLiteral("&nbsp;");
        } else if (e == QLatin1Char('(') && i + 2 < text.size()) {
            const QString name = text.mid(i + 1, 2);
            i += 2;
            html += name == QLatin1String("em")   ? QStringLiteral("\u2014")
                    : name == QLatin1String("en") ? QStringLiteral("\u2013")
                    : name == QLatin1String("bu") ? QStringLiteral("\u2022")
                    : name == QLatin1String("co") ? QStringLiteral("\u00a9")
                    : name == QLatin1String("aq") ? QStringLiteral("'")
                    : name == QLatin1String("dq") ? QStringLiteral("&quot;")
                                                  : QString();
        }
        // \&, \|, \^ and what is not known print nothing.
    }
    // A font still open at the end of the text is closed here, so it can't run on into the next
    // line's HTML.
    return html + Closing(font);
}

// A request's arguments: words, or "quoted words" taken whole.
QStringList Arguments(const QString& text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any) {
                words.append(word);
            }
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) {
        words.append(word);
    }
    return words;
}

// .B, .I and the alternating requests: each argument in its font in turn.
QString FontRequestHtml(const QString& name, const QString& rest)
{
    const auto fontOf = [](QChar letter) {
        return letter == QLatin1Char('B') ? Font::Bold : letter == QLatin1Char('I') ? Font::Italic : Font::Roman;
    };
    const QStringList words = Arguments(rest);
    QString html;
    for (qsizetype w = 0; w < words.size(); ++w) {
        // A single letter serves for each argument; two letters take turns by the argument's
        // index, so .BR with three arguments sets them bold, roman, bold.
        const Font font = fontOf(name[name.size() == 1 ? 0 : w % 2]);
        html += Opening(font) + InlineHtml(words[w]) + Closing(font);
        // One-letter requests keep the spaces between their words. The alternating ones join
        // theirs without a space, which lets punctuation in roman follow a bold word directly.
        if (name.size() == 1 && w + 1 < words.size()) {
            html += QLatin1Char(' ');
        }
    }
    return html;
}

} // namespace

// Returns a null string when the resource can't be opened; ManualPageHtml turns that into an empty
// page.
QString ManualPageSource()
{
    QFile page(QStringLiteral(":/help/drovik.1"));
    if (!page.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(page.readAll());
}

// Converts the page in one pass, line by line. The flags below say which HTML elements are open,
// and each branch closes what can't contain the element it is about to write. Text lines are dealt
// with first, then requests by name.
QString ManualPageHtml(const QString& roff)
{
    QString html;
    QString title;
    bool inParagraph = false;
    bool inList = false;       // a .TP or .IP list: <dl>
    bool tagNext = false;      // the line after .TP is the tag
    bool preformatted = false; // between .nf and .fi
    int indents = 0;           // open .RS blocks
    const auto closeParagraph = [&] {
        if (inParagraph) {
            html += QStringLiteral("</p>\n");
            inParagraph = false;
        }
    };
    // Ends the list together with its last item, whose description is left open until the next
    // item or this call.
    const auto closeList = [&] {
        closeParagraph();
        if (inList) {
            html += QStringLiteral("</dd></dl>\n");
            inList = false;
        }
    };
    // Text in a list item or a preformatted block goes straight into that element; a paragraph is
    // opened just for text outside both.
    const auto openText = [&] {
        if (!inParagraph && !inList && !preformatted) {
            html += QStringLiteral("<p>");
            inParagraph = true;
        }
    };
    for (const QString& line : roff.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".\\\"")) || line.startsWith(QLatin1String("'\\\"")) ||
            line == QLatin1String(".")) {
            continue;
        }
        if (!line.startsWith(QLatin1Char('.'))) {
            QString text = line.trimmed().isEmpty() && !preformatted ? QString() : InlineHtml(line);
            // Comes before the blank-line test, so that a blank line after .TP still serves as an
            // (empty) tag and the item's description is opened.
            if (tagNext) {
                html += QStringLiteral("<dt>") + text + QStringLiteral("</dt><dd>");
                tagNext = false;
                continue;
            }
            // A blank line ends a paragraph, and the next text line opens a new one. In a list it
            // changes nothing, and between .nf and .fi it is kept as a line of its own.
            if (line.trimmed().isEmpty() && !preformatted) {
                closeParagraph();
                continue;
            }
            openText();
            html += text + QLatin1Char('\n');
            continue;
        }
        // For ".SH NAME" the space is at 3, so the name is the two characters from 1, "SH", and
        // the rest is "NAME". Without a space the name runs to the end of the line.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString name = line.mid(1, space < 0 ? -1 : space - 1);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        if (name == QLatin1String("TH")) {
            const QStringList words = Arguments(rest);
            // The arguments DROVIK and 1 become the heading drovik(1).
            title = words.isEmpty() ? QString() : words[0].toLower();
            if (words.size() > 1) {
                title += QLatin1Char('(') + words[1] + QLatin1Char(')');
            }
            html += QStringLiteral("<h1>") + InlineHtml(title) + QStringLiteral("</h1>\n");
        } else if (name == QLatin1String("SH") || name == QLatin1String("SS")) {
            closeList();
            const QString level = name == QLatin1String("SH") ? QStringLiteral("h2") : QStringLiteral("h3");
            html += QLatin1Char('<') + level + QLatin1Char('>') + InlineHtml(Arguments(rest).join(QLatin1Char(' '))) +
                    QStringLiteral("</") + level + QStringLiteral(">\n");
        } else if (name == QLatin1String("PP") || name == QLatin1String("LP") || name == QLatin1String("P")) {
            // Opens no paragraph itself: openText does so when text arrives, so requests in a row
            // leave no empty paragraphs.
            closeList();
        } else if (name == QLatin1String("TP") || name == QLatin1String("IP")) {
            closeParagraph();
            // Items that follow one another share one list: a later item closes the description
            // before it, and just the first opens the list.
            if (inList) {
                html += QStringLiteral("</dd>");
            } else {
                html += QStringLiteral("<dl>");
                inList = true;
            }
            if (name == QLatin1String("TP")) {
                tagNext = true;
            } else {
                // .IP carries its tag as its first argument, or has an empty one; further
                // arguments, such as an indent, are ignored.
                const QStringList words = Arguments(rest);
                html += QStringLiteral("<dt>") + (words.isEmpty() ? QString() : InlineHtml(words[0])) +
                        QStringLiteral("</dt><dd>");
            }
        } else if (name == QLatin1String("RS")) {
            // An open list is not closed here, so the indented block becomes part of the current
            // item's description.
            closeParagraph();
            html += QStringLiteral("<blockquote>");
            ++indents;
        } else if (name == QLatin1String("RE")) {
            // An .RE with no open .RS is ignored, so the count can't go below zero and no
            // unmatched closing tag is written.
            if (indents > 0) {
                closeParagraph();
                html += QStringLiteral("</blockquote>\n");
                --indents;
            }
        } else if (name == QLatin1String("nf")) {
            // A preformatted block can't stand inside an HTML paragraph, so the paragraph ends
            // first.
            closeParagraph();
            html += QStringLiteral("<pre>");
            preformatted = true;
        } else if (name == QLatin1String("fi")) {
            if (preformatted) {
                html += QStringLiteral("</pre>\n");
                preformatted = false;
            }
        } else if (name == QLatin1String("br")) {
            html += QStringLiteral("<br>");
        } else if (name == QLatin1String("B") || name == QLatin1String("I") || name == QLatin1String("BR") ||
                   name == QLatin1String("RB") || name == QLatin1String("IR") || name == QLatin1String("RI") ||
                   name == QLatin1String("BI") || name == QLatin1String("IB")) {
            const QString text = FontRequestHtml(name, rest);
            // The tag after .TP may be a font request instead of a text line, so the pending tag
            // is honoured here too.
            if (tagNext) {
                html += QStringLiteral("<dt>") + text + QStringLiteral("</dt><dd>");
                tagNext = false;
            } else {
                openText();
                html += text + QLatin1Char('\n');
            }
        }
        // Any other request sets what a page on paper needs and no more.
    }
    // A page may end with blocks still open; they are closed here, the preformatted text first,
    // then the list, then one block quote for each .RS left in the count.
    if (preformatted) {
        html += QStringLiteral("</pre>\n");
    }
    closeList();
    while (indents-- > 0) {
        html += QStringLiteral("</blockquote>\n");
    }
    return html;
}

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Drovik Help"));
    setObjectName(QStringLiteral("helpWindow"));
    page_ = new QTextBrowser(this);
    page_->setObjectName(QStringLiteral("helpPage"));
    // Without this a click on a link would make the browser load its target in place of the manual
    // page.
    page_->setOpenLinks(false);
    page_->setHtml(ManualPageHtml(ManualPageSource()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role keeps this button from emitting accepted or rejected, so the Help window
    // stays open behind the About box. Close has the reject role and reaches close() through
    // rejected.
    QPushButton* about = buttons->addButton(QStringLiteral("&About Drovik..."), QDialogButtonBox::ActionRole);
    about->setObjectName(QStringLiteral("helpAbout"));
    connect(about, &QPushButton::clicked, this, [this] { ShowAboutBox(this); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the page the height that the buttons don't need.
    layout->addWidget(page_, 1);
    layout->addWidget(buttons);

    // Measured in the page's own font. With characters 7 pixels wide on average and lines of 16
    // pixels, 80 by 40 asks for 560 by 640; a screen with 1000 by 700 free allows 800 by 560, so
    // the window opens at 560 by 560.
    const QFontMetrics metrics(page_->font());
    QSize size(metrics.averageCharWidth() * pageColumns, metrics.lineSpacing() * pageLines);
    // The parent's screen is preferred, so the bound fits the monitor the user is working on. With
    // no screen at all the size stays unbounded.
    if (const QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                                                                                  : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() * largestShareOfScreen;
        size = size.boundedTo(room);
    }
    // Sets the opening size and no limit; the user can still resize or maximize the window.
    resize(size);
}

} // namespace drovik
