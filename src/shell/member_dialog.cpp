/*
 * Lets the user pick one activity file out of an archive's entries. Each entry becomes a row that
 * carries its index, and typing in the filter hides the rows that do not match while keeping a
 * visible row current. The current row drives both the Open button and the result, which is looked
 * up by index in entries_ and not read from the row's text. ChooseArchiveMember runs the dialog
 * modally and gives back the name, or nothing if the user cancels.
 */
#include "shell/member_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace drovik {

namespace {

// The item's place in the entries, kept beside its shown name: names are
// shown as UTF-8 and handed back as the bytes the archive stores.
constexpr int entryRole = Qt::UserRole;

// Without * or ? the filter is a plain part of the name; with either it is a wildcard pattern.
// Case is ignored both ways, so "ride" and "*.fit" both find "RIDE.FIT".
bool Matches(const QString& name, const QString& filter)
{
    if (filter.isEmpty()) {
        return true;
    }
    if (filter.contains(QLatin1Char('*')) || filter.contains(QLatin1Char('?'))) {
        // Unanchored, the pattern may match anywhere in the name: "*.fit" finds "2024/ride.fit"
        // and also "ride.fit.gz". Anchored, it would miss the first, as * does not cross a slash.
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(
                                             filter, QRegularExpression::UnanchoredWildcardConversion),
                                         QRegularExpression::CaseInsensitiveOption);
        return pattern.match(name).hasMatch();
    }
    return name.contains(filter, Qt::CaseInsensitive);
}

} // namespace

ArchiveMemberDialog::ArchiveMemberDialog(QWidget* parent, const QString& archiveName,
                                         const std::vector<ArchiveEntry>& entries)
    : QDialog(parent), entries_(entries)
{
    setWindowTitle(QStringLiteral("Open from %1").arg(archiveName));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("%1 holds %2 activity files; choose one to open.")
                                     .arg(archiveName)
                                     .arg(entries.size()),
                                 this));
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("memberFilter"));
    filter_->setPlaceholderText(QStringLiteral("Filter (a part of the name, or *.fit)"));
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("memberList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // Rows stay in the order of the entries.
    list_->setSortingEnabled(false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromUtf8(entries[i].name.data(), static_cast<qsizetype>(entries[i].name.size())));
        item->setText(1, QLocale::c().formattedDataSize(static_cast<qint64>(entries[i].size)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The index holds however rows are hidden, and tells apart entries whose shown names are
        // alike.
        item->setData(0, entryRole, static_cast<qulonglong>(i));
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemActivated, this, [this] { accept(); });
    connect(filter_, &QLineEdit::textChanged, this, &ArchiveMemberDialog::ApplyFilter);
    // Lets eventFilter see the keys before the edit does.
    filter_->installEventFilter(this);
    // Connected before the first ApplyFilter, so that the row it selects already sets the button.
    // No current row means a null item, which disables Open.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [buttons](QTreeWidgetItem* current) { buttons->button(QDialogButtonBox::Open)->setEnabled(current); });
    ApplyFilter(QString());
    filter_->setFocus(Qt::OtherFocusReason);
    resize(520, 360);
}

// Up, Down and the page keys typed in the filter move through the list, so the user can narrow and
// choose without leaving the edit. Returning true keeps the edit from handling them as well.
bool ArchiveMemberDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QCoreApplication::sendEvent(list_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Hides the rows that do not match, then mends the selection: a current row still shown is kept,
// otherwise the first shown row takes over.
void ArchiveMemberDialog::ApplyFilter(const QString& text)
{
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const bool shown = Matches(item->text(0), text);
        item->setHidden(!shown);
        if (shown && first == nullptr) {
            first = item;
        }
    }
    QTreeWidgetItem* current = list_->currentItem();
    if (current == nullptr || current->isHidden()) {
        // When nothing matches, first is null and the list is left without a current row.
        list_->setCurrentItem(first);
    }
}

// Gives the name as stored in entries_. A hidden row does not count as chosen, so the result
// always matches what the filter shows.
std::optional<std::string> ArchiveMemberDialog::SelectedName() const
{
    const QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr || item->isHidden()) {
        return std::nullopt;
    }
    return entries_[item->data(0, entryRole).toULongLong()].name;
}

std::optional<std::string> ChooseArchiveMember(QWidget* parent, const QString& archiveName,
                                               const std::vector<ArchiveEntry>& entries)
{
    ArchiveMemberDialog dialog(parent, archiveName, entries);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read while the dialog still exists; it may also be empty, when no row was current.
    return dialog.SelectedName();
}

} // namespace drovik
