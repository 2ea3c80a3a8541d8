/*
 * Checks that a window's options survive the trip into the saved settings and back. TakeOptions
 * fills a state from settings and clears its selection and focus; ReturnOptions writes the state's
 * options into settings that already hold a folder.
 */
#include "model/window_state.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

TEST(WindowState, FirstRunDefaults)
{
    const SavedSettings settings;
    EXPECT_TRUE(settings.useMiles);
    EXPECT_FALSE(settings.showSpeed);
    EXPECT_EQ(settings.decimalPlaces, 2);
    EXPECT_EQ(settings.movingThreshold, 1.609344);
    EXPECT_TRUE(settings.loadPath.empty());
    EXPECT_EQ(settings.lapFigures, LapFigures::Device);
    EXPECT_TRUE(settings.timeZone.activityZone);

    WindowState state;
    // Neither is zero, so the zeros expected below can only come from TakeOptions.
    state.selectedActivity = 3;
    state.focusedControl = 1016;
    TakeOptions(state, settings);
    EXPECT_TRUE(state.useMiles);
    EXPECT_FALSE(state.showSpeed);
    EXPECT_EQ(state.decimalPlaces, 2);
    EXPECT_EQ(state.movingThreshold, 1.609344);
    EXPECT_EQ(state.selectedActivity, 0);
    EXPECT_EQ(state.focusedControl, 0);
    EXPECT_EQ(state.loadedFile.activityCount(), 0);
}

TEST(WindowState, OptionsRoundTripAndKeepTheFolder)
{
    WindowState state;
    // All six values differ from the SavedSettings defaults, so an option that ReturnOptions
    // skipped would come back as its default.
    state.useMiles = false;
    state.showSpeed = true;
    state.decimalPlaces = 5;
    state.movingThreshold = 7.25;
    state.lapFigures = LapFigures::Points;
    state.timeZone.activityZone = false;
    SavedSettings settings;
    // The state is given no folder, so ReturnOptions has to leave this one as it is.
    settings.loadPath = "/home/rider/";
    ReturnOptions(state, settings);

    WindowState next;
    TakeOptions(next, settings);
    EXPECT_FALSE(next.useMiles);
    EXPECT_TRUE(next.showSpeed);
    EXPECT_EQ(next.decimalPlaces, 5);
    EXPECT_EQ(next.movingThreshold, 7.25);
    EXPECT_EQ(next.lapFigures, LapFigures::Points);
    EXPECT_FALSE(next.timeZone.activityZone);
    EXPECT_EQ(settings.loadPath, "/home/rider/");
}

} // namespace
} // namespace drovik
