#pragma once

#include <optional>

// Windows for the tests of the window's controls, with no X server.
//
// Under Wine: Wine's null graphics driver, which keeps windows, window
// surfaces and GDI drawing but shows nothing. Two things decide a process's
// driver, and both come before any test code runs:
//  - the desktop's process (explorer) picks the driver when it starts, from
//    HKCU\Software\Wine\Drivers "Graphics"; the default desktop's explorer
//    may have been started while the prefix booted, with no driver at all;
//  - a process loads its driver once, from its desktop, at its first need;
//    a program that imports the common controls has that need while its
//    libraries start, before main().
// So the test program sets the value, makes a desktop of its own (whose
// explorer starts now and takes the null driver), puts the value back as it
// was, and runs itself again on that desktop.
//
// On Windows: the desktop the tests run on, as they are.

namespace qv::test {

/// For a test program's main(): under Wine, runs this program again with
/// the same command line on a desktop of its own with the null driver, and
/// gives its exit code. None in the process that is to run the tests: the
/// one on that desktop, or any on Windows.
std::optional<int> rerunOnTestDesktop();

/// Windows can be made here: on Windows, or on the desktop that
/// rerunOnTestDesktop made.
bool onTestDesktop();

}  // namespace qv::test
