#include "shell/table_actions.h"

#include "presentation/load_pipeline.h"
#include "readers/formats.h"
#include "readers/zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace drovik {
namespace {

// A cell never holds a tab or a line break today; should one ever do, it must
// not split the cell or the row in the spreadsheet.
QString Cell(const std::string& text)
{
    QString cell = QString::fromStdString(text);
    cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell;
}

template <typename Cells>
QString Line(const Cells& cells)
{
    // Tabs go only between cells, so an empty last cell still keeps its place: "a", "" becomes a,
    // tab, newline.
    QStringList parts;
    for (const std::string& cell : cells) {
        parts.append(Cell(cell));
    }
    return parts.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString RefusedDropText()
{
    return QStringLiteral("Drop a single %1 file to open it.")
        .arg(QString::fromStdString(ExtensionsText(" or ")));
}

QString TableAsTabText(const TableView& view)
{
    // The figure columns shown follow the ten.
    const auto withFigures = [&](const TableRow& ten, const FigureRow* figures, bool titles) {
        std::vector<std::string> cells(ten.begin(), ten.end());
        for (const FigureColumn column : view.figureColumns) {
            const auto c = static_cast<std::size_t>(column);
            // A row without figures gets an empty text for each shown figure, which keeps its
            // later cells aligned with the titles.
            cells.emplace_back(titles ? figureColumnTitles[c] : figures != nullptr ? (*figures)[c] : std::string());
        }
        return cells;
    };
    QString text = Line(withFigures(view.columnTitles, nullptr, true));
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        text += Line(withFigures(view.rows[i], i < view.figureRows.size() ? &view.figureRows[i] : nullptr, false));
    }
    return text;
}

QString ListAsTabText(const ListTable& list)
{
    QString text = Line(list.titles);
    for (const std::vector<std::string>& row : list.rows) {
        text += Line(row);
    }
    return text;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    // QSaveFile writes beside the target and renames only on commit; a
    // failed or cancelled write removes its temporary file.
    QSaveFile file(path);
    // With no fallback, a folder that cannot take the temporary file makes open fail instead of
    // having the target overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so an error in the final flush or rename must still be
    // reported as a failed save.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

DroppedFile JudgeDrop(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {QByteArray(), RefusedDropText()};
    }
    // The bytes of the path as the URL encodes them: toLocalFile would
    // decode them as UTF-8 and lose a name in Latin-1.
    const QByteArray path = QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1());
    const std::string bytes = path.toStdString();
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(bytes), error) ||
        (!HasActivityFileExtension(bytes) && !HasZipSuffix(bytes))) {
        return {QByteArray(), RefusedDropText()};
    }
    return {path, QString()};
}

} // namespace drovik
