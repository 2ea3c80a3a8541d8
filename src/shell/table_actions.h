#pragma once

// What the window does with its table besides showing it: copying, saving,
// and the files dropped on it.

#include "presentation/statistics_table.h"

#include <QByteArray>
#include <QString>

class QMimeData;

namespace drovik {

// The statistics list as the clipboard takes it: the titles, then every row,
// the blank one included, cells apart by tabs, rows ended by newlines, each
// text exactly as the list shows it. Pastes into a spreadsheet cell by cell.
QString TableAsTabText(const TableView& view);

// A list beside the table (stops, best efforts) the same way: its titles,
// then its rows.
QString ListAsTabText(const ListTable& list);

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// over `path` once every byte is on disk. False when anything fails: no file
// is left behind (an older file at `path` stays as it was) and `error` says
// what went wrong.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error);

// What a drop on the window holds: the path of the one activity file to
// open, or the refusal to show.
struct DroppedFile {
    QByteArray path; // the path's bytes, which need not be UTF-8; empty when refused
    QString refusal; // empty when accepted
};

// Accepts exactly one local file named with the extension of one of
// ActivityFormats() (in any letter case), which is what Open file accepts.
DroppedFile JudgeDrop(const QMimeData& data);

// The text of a refused drop: "Drop a single .gpx, .tcx or .fit file to open it."
QString RefusedDropText();

} // namespace drovik
