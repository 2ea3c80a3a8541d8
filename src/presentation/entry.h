#pragma once

// What the window does with a typed threshold, segment length or minimum stop time.

#include "model/window_state.h"
#include "presentation/statistics_table.h"

#include <string>
#include <string_view>

namespace drovik {

enum class EntryResult {
    Ignored,  // not one of the two edits (or an edit that cannot take an entry now)
    Accepted, // the value was stored
    Rejected, // the text did not parse or was out of range; the value stayed
};

// Commits the text of the threshold edit (1016), the segment-length edit
// (1020) or the minimum stop time edit (1022) under the current units,
// re-runs what depends on it and rebuilds the table, which writes the stored
// value back into the edit.
EntryResult ApplyEntry(WindowState& state, TableView& view, int controlId, std::string_view text);

// The forms the edit accepts under the current units, in one sentence, to
// tell the user why an entry was refused; empty for any other control.
std::string AcceptedEntryForms(const WindowState& state, int controlId);

} // namespace drovik
