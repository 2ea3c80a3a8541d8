// The small widgets and texts the window's files share.

#include "shell/window_template.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableView>

#include <algorithm>

namespace drovik {

namespace {

// A sunken text that shows as much of a long text as fits: a file name loses
// its middle, so that both its start and its extension stay in view; other
// texts lose their end. It asks for no more width than a few characters, so
// that the window can be narrow; the whole text is its tooltip when cut.
class FramedText final : public QLabel {
public:
    FramedText(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : QLabel(text, parent), mode_(mode)
    {
    }

    QSize minimumSizeHint() const override
    {
        const QSize hint = QLabel::minimumSizeHint();
        return {fontMetrics().averageCharWidth() * 10, hint.height()};

    }

    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {std::max(minimumWidth(), minimumSizeHint().width()), hint.height()};
    }

    // What the text looks like at the label's present width.
    QString ShownText() const
    {
        return fontMetrics().elidedText(text(), mode_, TextArea().width());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
    }

private:
    QRect TextArea() const
    {
        const int inset = fontMetrics().averageCharWidth() / 2;
        return contentsRect().adjusted(inset, 0, -inset, 0);
    }

    Qt::TextElideMode mode_;
};

} // namespace

// A text as a label or button shows it, with `letter` marked as its
// mnemonic where it first occurs; a text without that letter gets none.
QString WithMnemonic(const QString& text, QChar letter)
{
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype at = shown.indexOf(letter);
    if (at >= 0) {
        shown.insert(at, QLatin1Char('&'));
    }
    return shown;
}

const Mnemonic* MnemonicOf(int id)
{
    for (const Mnemonic& m : mnemonics) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

QString FromCore(const std::string& text)
{
    return QString::fromStdString(text);
}

// A path's bytes as text to show: what is not UTF-8 shows as U+FFFD.
QString DecodedPath(const std::string& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QString DecodedPath(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

// The last part of a path, as its bytes.
QByteArray FileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A label and the control it names, kept together when the options wrap.
QWidget* Pair(QWidget* parent, QWidget* label, QWidget* control)
{
    auto* pair = new QWidget(parent);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(control);
    label->setParent(pair);
    control->setParent(pair);
    return pair;
}

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A framed, sunken text that grows with the window, at least `width` pixels
// wide or twice the width its text needs, whichever is less.
QLabel* MakeFramedText(QWidget* parent, const QString& text, Qt::TextElideMode mode, int width)
{
    auto* label = new FramedText(text, mode, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(std::min(width, label->minimumSizeHint().width() * 2));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// The decimal places: a list of 0 to 6 and nothing else. It has no edit, so
// that no text can show what the table does not use (an edit emptied or
// holding a digit past 6); a digit typed picks its item.
QComboBox* MakeDecimalsCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < decimalChoices; ++i) {
        combo->addItem(QString::number(i));
    }
    return combo;
}

// The statistics list: whole rows selected one at a time, never edited or
// sorted, its rows all `rowHeight` pixels high.
QTableView* MakeStatisticsList(QWidget* parent, QAbstractItemModel* model, int rowHeight)
{
    auto* list = new QTableView(parent);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    // Rows of one height let the view place 100,000 of them without measuring any.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A few rows at the least; the list scrolls for the rest.
    list->setMinimumHeight(list->horizontalHeader()->sizeHint().height() +
                           2 * list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth());
    return list;
}

} // namespace drovik
