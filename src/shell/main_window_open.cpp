// Opening a file from anywhere, and the box that tells how the load went.

#include "shell/main_window.h"

#include "model/text.h"
#include "presentation/export_names.h"
#include "presentation/message_sentences.h"
#include "readers/formats.h"
#include "readers/zip_archive.h"
#include "shell/entry_feedback.h"
#include "shell/load_messages.h"
#include "shell/message_box_sink.h"
#include "shell/profile_view.h"
#include "shell/window_template.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <system_error>

namespace drovik {

namespace {

// One filter for every format read, each also gzipped, and the archives
// that hold them: "GPX, TCX & FIT Files (*.gpx ... *.fit.gz *.zip *.GPX ...
// *.ZIP)". Devices often write RIDE.FIT in capitals, and the desktop's own
// dialogs match patterns with their case, so each is there in capitals too.
QString ActivityFileFilter()
{
    QStringList patterns;
    for (const ActivityFormat& format : ActivityFormats()) {
        patterns.append(QLatin1Char('*') + FromView(format.extension));
    }
    for (const ActivityFormat& format : ActivityFormats()) {
        patterns.append(QLatin1Char('*') + FromView(format.extension) + QStringLiteral(".gz"));
    }
    patterns.append(QStringLiteral("*.zip"));
    for (qsizetype i = 0, lower = patterns.size(); i < lower; ++i) {
        patterns.append(patterns[i].toUpper());
    }
    return FromView(LabelsText(" & ")) + QStringLiteral(" Files (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

// The desktop's own dialog where it has one (through the portal where
// there is one), else Qt's.
QString ChooseActivityFile(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent, QStringLiteral("Open"), startFolder, ActivityFileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The first format's extension, without its dot.
    dialog.setDefaultSuffix(FromView(ActivityFormats().front().extension.substr(1)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void MainWindow::OnOpenFile()
{
    if (loading_) {
        return;
    }
    CommitFocusedEntry();
    const QString path = chooser_(this, FromCore(settings_.loadPath));
    if (path.isEmpty()) {
        return;
    }
    OpenPath(path);
}

void MainWindow::OpenGivenPath(const QByteArray& path)
{
    const std::string bytes = path.toStdString();
    if (!HasActivityFileExtension(bytes) && !HasZipSuffix(bytes)) {
        ShowFault(DecodedPath(path), QStringLiteral("%1 is not a %2 file.")
                                         .arg(DecodedPath(FileNameOf(path)), FromView(ExtensionsText(" or "))));
        return;
    }
    OpenPathBytes(path);
}

void MainWindow::OpenRecent(const QByteArray& path)
{
    if (loading_) {
        return;
    }
    CommitFocusedEntry();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(path.toStdString()), error)) {
        recentFiles_.removeAll(path);
        BuildRecentMenu();
        ShowFault(DecodedPath(path), QStringLiteral("%1 is no longer there; it has been taken off the recent files.")
                                         .arg(DecodedPath(path)));
        return;
    }
    OpenPathBytes(path);
}

void MainWindow::OpenPath(const QString& chosen)
{
    OpenPathBytes(QFile::encodeName(chosen));
}

void MainWindow::OpenPathBytes(const QByteArray& chosen)
{
    if (loading_) {
        return;
    }
    // The bytes as they are: std::filesystem keeps a path's bytes on this
    // system, where QFileInfo would go through UTF-8.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(chosen.toStdString()), error);
    if (error) {
        full = std::filesystem::path(chosen.toStdString());
    }
    std::string path = full.lexically_normal().string();
    const QByteArray absoluteBytes = QByteArray::fromStdString(path);
    const QString absolute = DecodedPath(path);
    // The folder is remembered before the read, whatever comes of it; one too
    // long to be remembered whole is not remembered at all.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (folder.size() <= maxTextLength) {
        settings_.loadPath = folder;
    }
    if (HasZipSuffix(path) && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        const std::optional<std::string> member = ChooseMember(absolute, path);
        if (!member) {
            return;
        }
        path += "/" + *member;
    }
    // A refusal belongs to the file it was typed for: every load ends it.
    for (const ControlTemplate& t : windowTemplate) {
        if (t.kind == Kind::Edit) {
            ClearEntryRefused(*static_cast<QLineEdit*>(controls_[t.id]));
        }
    }
    LoadMessages messages;
    LoadOutcome outcome = LoadOutcome::NoReader;
    if (HasActivityFileExtension(path)) {
        outcome = LoadInBackground(path, messages);
    } else {
        // No reader: nothing is read, the file on screen is processed again.
        outcome = LoadActivityFile(state_, view_, path, messages);
    }
    if (outcome == LoadOutcome::Loaded) {
        // A bulk export names its activities in an activities.csv beside them.
        if (const std::optional<std::string> name = FindExportName(path);
            name && ApplyExportName(state_.loadedFile, *name)) {
            view_.activityEntries = ActivityEntries(state_.loadedFile);
            RebuildStatisticsTable(state_, view_);
        }
        loadedPath_ = path;
        recentFiles_ = WithRecentFile(recentFiles_, absoluteBytes);
        BuildRecentMenu();
    } else if (outcome == LoadOutcome::TimeSequenceFailed) {
        loadedPath_.clear();
    }
    if (outcome == LoadOutcome::Loaded || outcome == LoadOutcome::TimeSequenceFailed ||
        outcome == LoadOutcome::NoReader) {
        selectedRow_ = 0;
        profile_->ForgetTrack();
        ShowView();
    }
    ShowLoadMessages(absolute, messages, outcome != LoadOutcome::Loaded);
}

std::optional<std::string> MainWindow::ChooseMember(const QString& shown, const std::string& archive)
{
    std::vector<ArchiveEntry> entries;
    std::string refusal;
    if (!ListArchiveActivities(archive, entries, refusal)) {
        ShowFault(shown, FromCore(refusal));
        return std::nullopt;
    }
    if (entries.empty()) {
        ShowFault(shown, QStringLiteral("%1 holds no %2 file.")
                             .arg(QFileInfo(shown).fileName(), FromView(ExtensionsText(" or "))));
        return std::nullopt;
    }
    if (entries.size() == 1) {
        return entries.front().name;
    }
    return memberChooser_(this, QFileInfo(shown).fileName(), entries);
}

void MainWindow::ShowLoadMessages(const QString& path, const LoadMessages& messages, bool refused)
{
    for (const std::string& line : messages.information) {
        sink_->ShowInformation(line);
    }
    if (messages.messages.empty()) {
        return;
    }
    if (ownSink_ == nullptr) {
        for (const LoadMessages::Message& message : messages.messages) {
            if (message.system) {
                sink_->ShowSystemMessage(message.text, message.reason);
            } else {
                sink_->ShowMessage(message.text);
            }
        }
        return;
    }
    // The sentence of each message first, the messages as written and the
    // system's reasons for the details; a message the table does not know
    // is its own sentence.
    const QString name = path.section(QLatin1Char('/'), -1);
    QStringList sentences;
    QStringList details;
    for (const LoadMessages::Message& message : messages.messages) {
        const std::string sentence = SentenceOfMessage(message.text);
        QString why = FromCore(sentence.empty() ? message.text : sentence);
        details.append(FromCore(message.text));
        if (!message.reason.empty()) {
            if (why.endsWith(QLatin1Char('.'))) {
                why.chop(1);
            }
            why += QStringLiteral(" (%1).").arg(FromCore(message.reason));
            details.append(FromCore(message.reason));
        }
        sentences.append(why);
    }
    const QString text = refused ? QStringLiteral("Drovik could not open %1.").arg(name)
                                 : QStringLiteral("Drovik opened %1 with a warning.").arg(name);
    ownSink_->ShowReport(name, text, sentences.join(QLatin1Char('\n')), details.join(QLatin1Char('\n')));
}

void MainWindow::ShowFault(const QString& path, const QString& text)
{
    if (ownSink_ != nullptr) {
        ownSink_->ShowFault(path.section(QLatin1Char('/'), -1), text, QString());
    } else {
        sink_->ShowMessage(text.toStdString());
    }
}

} // namespace drovik
