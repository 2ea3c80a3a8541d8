// Any text typed into the moving-threshold, the segment-length or the
// minimum stop time edit, in
// every unit mode, over a loaded file: a rejected text leaves the stored value
// exactly as it was, an accepted one stores a value within the edit's range,
// the edit then shows what the table writes, and committing that text again
// settles on one text.
#include "fuzz_support.h"

#include "presentation/entry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using drovik::EntryResult;
using drovik::fuzz::Check;
using drovik::fuzz::SameBits;

constexpr double kilometresPerMile = 1.609344;
constexpr double fastestSpeed = 100;        // in the unit on display
constexpr double fastestPaceSpeed = 3600;   // one second per unit of distance
constexpr double shortestLength = 100;      // metres
constexpr double longestLength = 100000;    // metres
constexpr double shortestStop = 1;          // seconds
constexpr double longestStop = 5999;        // seconds, 99:59

double StoredValue(const drovik::WindowState& state, int controlId)
{
    if (controlId == drovik::idThreshold) {
        return state.movingThreshold;
    }
    if (controlId == drovik::idMinimumStop) {
        return state.minimumStopTime;
    }
    return state.loadedFile.activities[static_cast<std::size_t>(state.selectedActivity)].resegmentLength;
}

void CheckStoredValue(const drovik::WindowState& state, int controlId)
{
    const double value = StoredValue(state, controlId);
    if (controlId == drovik::idThreshold) {
        const double unit = state.useMiles ? kilometresPerMile : 1.0;
        const double highest = (state.showSpeed ? fastestSpeed : fastestPaceSpeed) * unit;
        Check(value >= 0 && value <= highest, "an accepted threshold out of range");
    } else if (controlId == drovik::idMinimumStop) {
        Check(value >= shortestStop && value <= longestStop && value == static_cast<double>(static_cast<int>(value)),
              "an accepted minimum stop time out of range or not whole seconds");
    } else {
        Check(value == 0 || (value >= shortestLength && value <= longestLength),
              "an accepted segment length out of range");
    }
}

// Commits `text` and checks what the commit promises.
void CommitAndCheck(drovik::WindowState& state, drovik::TableView& view, int controlId, std::string_view text)
{
    const double before = StoredValue(state, controlId);
    const EntryResult result = drovik::ApplyEntry(state, view, controlId, text);
    Check(result != EntryResult::Ignored, "an entry of a loaded activity was ignored");
    if (result == EntryResult::Rejected) {
        Check(SameBits(StoredValue(state, controlId), before), "a rejected entry changed the stored value");
    } else {
        CheckStoredValue(state, controlId);
    }
    drovik::TableView rebuilt = view;
    drovik::RebuildStatisticsTable(state, rebuilt);
    Check(rebuilt.control(controlId).text == view.control(controlId).text,
          "the edit does not show what the table writes");
}

void ExerciseEdit(const drovik::fuzz::LoadedExample& example, int mode, int controlId, std::string_view text,
                  std::uint64_t choice)
{
    drovik::WindowState state = example.state;
    drovik::TableView view = example.view;
    state.useMiles = (mode & 1) != 0;
    state.showSpeed = (mode & 2) != 0;
    state.decimalPlaces = static_cast<std::int32_t>(choice % 7);
    drovik::RebuildStatisticsTable(state, view);

    CommitAndCheck(state, view, controlId, text);
    // Committing the text the table wrote (the window no longer does when the
    // user leaves the edit untouched) may move the value once by rounding,
    // after which the text must stay.
    CommitAndCheck(state, view, controlId, std::string(view.control(controlId).text));
    const std::string settled = view.control(controlId).text;
    CommitAndCheck(state, view, controlId, settled);
    Check(view.control(controlId).text == settled, "passing through the edit keeps changing its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint64_t choice = drovik::fuzz::InputHash(data, size);
    const drovik::fuzz::LoadedExample& example = drovik::fuzz::Example();
    for (int mode = 0; mode < 4; ++mode) {
        for (int controlId : {drovik::idThreshold, drovik::idSegmentLength, drovik::idMinimumStop}) {
            ExerciseEdit(example, mode, controlId, text, choice >> (8 * mode));
        }
    }

    // An activity without equal-distance segments, and a window without a
    // file: whatever the text, nothing may break, and nothing out of range
    // may be stored.
    drovik::WindowState unordered = example.state;
    drovik::TableView view = example.view;
    unordered.loadedFile.activities[0].resegmentLength = -1;
    if (drovik::ApplyEntry(unordered, view, drovik::idSegmentLength, text) == EntryResult::Accepted) {
        CheckStoredValue(unordered, drovik::idSegmentLength);
    }
    drovik::WindowState empty;
    drovik::TableView emptyView;
    drovik::RebuildStatisticsTable(empty, emptyView);
    drovik::ApplyEntry(empty, emptyView, drovik::idThreshold, text);
    drovik::ApplyEntry(empty, emptyView, drovik::idSegmentLength, text);
    drovik::ApplyEntry(empty, emptyView, drovik::idMinimumStop, text);
    return 0;
}
