#pragma once

// The window's control template and mnemonics, and what its files share.

#include "presentation/activity_lists.h"
#include "presentation/statistics_table.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QtGlobal>

#include <string>
#include <string_view>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QTableView;
class QWidget;

namespace drovik {

enum class Kind {
    Button,
    Label,      // static text, left-aligned
    RightLabel, // static text, right-aligned
    Framed,     // sunken static text that elides a long text
    CheckBox,
    Edit,
    DropList,   // a drop-down list without a text part
    DropCombo,  // a drop-down list with a text part
    List,
    Group,
};

struct ControlTemplate {
    ControlId id;
    Kind kind;
    const char* text;
    int width; // dialog units, for the controls whose width their text does not set
};

// The window's controls, in template order.
inline constexpr ControlTemplate windowTemplate[] = {
    {idOpenFile, Kind::Button, "Open file", 0},
    {idFileName, Kind::Framed, "Static", 182},
    {idFileNameLabel, Kind::Label, "Filename", 0},
    {idActivityName, Kind::Framed, "Static", 119},
    {idActivityNameLabel, Kind::RightLabel, "Activity name", 0},
    {idMiles, Kind::CheckBox, "Miles", 0},
    {idThresholdLabel, Kind::RightLabel, "Moving threshold (kph)", 0},
    {idThreshold, Kind::Edit, "", 46},
    {idSpeed, Kind::CheckBox, "Speed", 0},
    {idActivityDate, Kind::Framed, "Static", 91},
    {idActivityDateLabel, Kind::RightLabel, "Activity date", 0},
    {idActivityList, Kind::DropList, "", 182},
    {idSelectedActivityLabel, Kind::RightLabel, "Selected activity", 0},
    {idStatisticsList, Kind::List, "", 0},
    {idDecimalPlaces, Kind::DropCombo, "", 29},
    {idDecimalPlacesLabel, Kind::RightLabel, "Decimal places", 0},
    {idResegmentLabel, Kind::RightLabel, "Resegment", 0},
    {idSegmentLength, Kind::Edit, "", 46},
    {idMinimumStopLabel, Kind::RightLabel, minimumStopLabel, 0},
    {idMinimumStop, Kind::Edit, "", 46},
    {idOptionsGroup, Kind::Group, "Options", 0},
    {idSourceFileGroup, Kind::Group, "Source file", 0},
};

inline constexpr int decimalChoices = 7;     // "0" to "6"

// The key of each control's mnemonic: Alt and the letter moves to the
// control (or, for a label, to the control it names). The menu bar has F, E,
// V and H; the profile pane N, G and L.
struct Mnemonic {
    int id;
    QChar letter;
    int buddy; // the control a label names; 0 for a button or check box
};
inline constexpr Mnemonic mnemonics[] = {
    {idOpenFile, u'O', 0},
    {idSelectedActivityLabel, u'a', idActivityList},
    {idMiles, u'M', 0},
    {idSpeed, u'S', 0},
    {idThresholdLabel, u't', idThreshold},
    {idDecimalPlacesLabel, u'D', idDecimalPlaces},
    {idResegmentLabel, u'R', idSegmentLength},
    {idMinimumStopLabel, u'p', idMinimumStop},
};

// A text as a label or button shows it, with `letter` marked as its
// mnemonic where it first occurs; a text without that letter gets none.
QString WithMnemonic(const QString& text, QChar letter);
// The mnemonic of a control; null for one without.
const Mnemonic* MnemonicOf(int id);

QString FromCore(const std::string& text);
QString FromView(std::string_view text);
// A path's bytes as text to show: what is not UTF-8 shows as U+FFFD.
QString DecodedPath(const std::string& path);
QString DecodedPath(const QByteArray& path);
// The last part of a path, as its bytes.
QByteArray FileNameOf(const QByteArray& path);

// A label and the control it names, kept together when the options wrap.
QWidget* Pair(QWidget* parent, QWidget* label, QWidget* control);
// A framed, sunken text that grows with the window, at least `width` pixels
// wide or twice the width its text needs, whichever is less. A file name
// (`mode` Qt::ElideMiddle) loses its middle where it is cut.
QLabel* MakeFramedText(QWidget* parent, const QString& text, Qt::TextElideMode mode, int width);
// The decimal places: a list of 0 to 6 and nothing else.
QComboBox* MakeDecimalsCombo(QWidget* parent);
// The statistics list: whole rows selected one at a time, never edited or
// sorted, its rows all `rowHeight` pixels high.
QTableView* MakeStatisticsList(QWidget* parent, QAbstractItemModel* model, int rowHeight);

} // namespace drovik
