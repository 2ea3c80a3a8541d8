#pragma once

// Choosing one activity file of an archive that holds several.

#include "readers/archive_path.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;

namespace drovik {

// Asks which of the archive's activity files to open; the chosen member's
// name as the archive stores it, or nothing when the user cancels.
using MemberChooser = std::function<std::optional<std::string>(QWidget* parent, const QString& archiveName,
                                                               const std::vector<ArchiveEntry>& entries)>;

// The list of an archive's activity files, name and size, with a filter
// above it as the file dialog has (a part of the name, or a pattern such as
// *.fit, letter case ignored). Enter or a double click opens the selected
// file, Escape cancels; the first file the filter leaves is selected.
class ArchiveMemberDialog final : public QDialog {
    Q_OBJECT
public:
    ArchiveMemberDialog(QWidget* parent, const QString& archiveName, const std::vector<ArchiveEntry>& entries);

    // The selected member's name as stored; nothing when none is selected.
    std::optional<std::string> SelectedName() const;

protected:
    // The keys that move in the list work from the filter too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowProbe; // the window tests type into the filter
    void ApplyFilter(const QString& text);

    const std::vector<ArchiveEntry>& entries_;
    QLineEdit* filter_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

// Shows an ArchiveMemberDialog and returns its choice.
std::optional<std::string> ChooseArchiveMember(QWidget* parent, const QString& archiveName,
                                               const std::vector<ArchiveEntry>& entries);

} // namespace drovik
