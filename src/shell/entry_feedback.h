#pragma once

// How an edit shows that its text was refused, until the user changes it.

#include <QString>

class QLineEdit;

namespace drovik {

// The refusal of an entry is kept on the edit itself (a red frame, and a
// tooltip with the text refused and the forms the edit takes), so it goes
// wherever the edit is placed. It lasts until the user changes the text or
// the edit is committed again.
void MarkEntryRefused(QLineEdit& edit, const QString& refusedText, const QString& acceptedForms);
void ClearEntryRefused(QLineEdit& edit);
bool IsEntryRefused(const QLineEdit& edit);

} // namespace drovik
