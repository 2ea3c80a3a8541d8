#pragma once

// The window tests' wait for the profile pane, whose figures are built on a thread of their own.

#include "shell/profile_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace drovik::test {

// Runs the event loop until the profile asked for last is drawn; false
// when it is still being built after `milliseconds`.
inline bool WaitForProfile(const ProfileView& profile, int milliseconds = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (profile.Building() && waited.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return !profile.Building();
}

} // namespace drovik::test
