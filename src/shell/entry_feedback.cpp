#include "shell/entry_feedback.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

namespace drovik {

namespace {

constexpr char refusedProperty[] = "entryRefused";

} // namespace

void MarkEntryRefused(QLineEdit& edit, const QString& refusedText, const QString& acceptedForms)
{
    edit.setProperty(refusedProperty, true);
    edit.setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c62828; border-radius: 2px; "
                                      "background: #fdecea; }"));
    // The user's text is shown as typed, never read as markup.
    const QString tip = QStringLiteral("<qt>\u201C%1\u201D was not accepted.<br>%2</qt>")
                            .arg(refusedText.toHtmlEscaped(), acceptedForms.toHtmlEscaped());
    edit.setToolTip(tip);
    // Said at once beside the edit while the window is in use; the frame and
    // the tooltip stay for later. A commit runs as the focus leaves the edit,
    // and the focus arriving elsewhere would close a tip shown now, so it is
    // shown once the events of the move are done.
    QTimer::singleShot(0, &edit, [target = QPointer<QLineEdit>(&edit)] {
        if (target && IsEntryRefused(*target) && target->isVisible() &&
            target->window()->isActiveWindow()) {
            QToolTip::showText(target->mapToGlobal(QPoint(0, target->height())), target->toolTip(),
                               target);
        }
    });
}

void ClearEntryRefused(QLineEdit& edit)
{
    if (!IsEntryRefused(edit)) {
        return;
    }
    edit.setProperty(refusedProperty, false);
    edit.setStyleSheet(QString());
    edit.setToolTip(QString());
    if (QToolTip::isVisible()) {
        QToolTip::hideText();
    }
}

bool IsEntryRefused(const QLineEdit& edit)
{
    return edit.property(refusedProperty).toBool();
}

} // namespace drovik
