#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "engine_support.h"
#include "screenshot.h"
#include "test_window.h"

// The engine's calls as the program makes them: found by their plain names,
// called through the program's own pointer types, each leaving the caller's
// stack as it was (the called function removes its arguments).

namespace qv::test {
namespace {

// The stack pointer read right before and right after one call through
// `function`'s own type. The frame pointer (this file is built with it)
// brings the stack back however the call left it, so that a call of the
// wrong convention is measured and survived. The pointer is read through a
// volatile copy: the compiler may not call a function it recognises
// directly instead.
template <class Function, class... Arguments>
__attribute__((noinline)) std::intptr_t stackMovedBy(Function function, Arguments... arguments) {
    Function volatile opaque = function;
    std::uintptr_t before = 0, after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before) : : "memory");
    opaque(arguments...);
    asm volatile("movl %%esp, %0" : "=r"(after) : : "memory");
    return static_cast<std::intptr_t>(after - before);
}

// Functions of the two conventions, for calls through the other's type.
extern "C" __attribute__((noinline, cdecl)) std::int32_t leavesItsArguments(std::int32_t a, std::int32_t b) {
    asm volatile("" : : : "memory");
    return a + b;
}
extern "C" __attribute__((noinline, stdcall)) std::int32_t removesItsArguments(std::int32_t a, std::int32_t b) {
    asm volatile("" : : : "memory");
    return a - b;
}

template <class To, class From>
To retyped(From function) {
    return reinterpret_cast<To>(reinterpret_cast<void*>(function));
}

TEST(StackMeasurement, SeesACallOfTheWrongConventionEitherWay) {
    using AsStdcall = std::int32_t(__stdcall*)(std::int32_t, std::int32_t);
    using AsCdecl = std::int32_t(__cdecl*)(std::int32_t, std::int32_t);
    EXPECT_EQ(stackMovedBy(retyped<AsCdecl>(leavesItsArguments), 1, 2), 0);
    EXPECT_EQ(stackMovedBy(retyped<AsStdcall>(removesItsArguments), 1, 2), 0);
    EXPECT_EQ(stackMovedBy(retyped<AsStdcall>(leavesItsArguments), 1, 2), -8);
    EXPECT_EQ(stackMovedBy(retyped<AsCdecl>(removesItsArguments), 1, 2), 8);
}

TEST(EngineExports, AreFoundByTheirPlainNamesAndNotByDecoratedOnes) {
    const HMODULE library = engine().library;
    ASSERT_NE(library, nullptr) << QV_ENGINE;
    for (const char* name : {"SkinH_Attach", "SkinH_AdjustHSV", "SkinH_SetMenuAlpha", "SkinH_SetAero",
                             "SkinH_AdjustAero"}) {
        EXPECT_NE(::GetProcAddress(library, name), nullptr) << name;
    }
    for (const char* name : {"SkinH_Attach@0", "_SkinH_Attach@0", "SkinH_AdjustHSV@12", "SkinH_SetMenuAlpha@4",
                             "SkinH_SetAero@4", "SkinH_AdjustAero@36"}) {
        EXPECT_EQ(::GetProcAddress(library, name), nullptr) << name;
    }
}

struct ExportCall {
    const char* name;
    std::function<std::intptr_t()> measure;
};

void PrintTo(const ExportCall& call, std::ostream* out) { *out << call.name; }

class EveryExport : public ::testing::TestWithParam<ExportCall> {};

TEST_P(EveryExport, LeavesTheCallersStackAsItWas) {
    ASSERT_TRUE(engine().complete());
    const InstalledSkinFiles files;
    files.installForUser(1);
    const SkinTestWindow window;  // something for the calls to act on
    EXPECT_EQ(GetParam().measure(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EveryExport,
    ::testing::Values(
        ExportCall{"Attach", [] { return stackMovedBy(engine().attach); }},
        ExportCall{"AdjustHSV", [] { return stackMovedBy(engine().adjustHsv, 30, -20, 10); }},
        ExportCall{"SetMenuAlpha", [] { return stackMovedBy(engine().setMenuAlpha, 20); }},
        ExportCall{"SetAero", [] { return stackMovedBy(engine().setAero, 1); }},
        ExportCall{"AdjustAero", [] { return stackMovedBy(engine().adjustAero, 40, 200, 50, 20, 0, 0, 1, 7, -7); }},
        ExportCall{"AdjustHSVOutOfRange",
                   [] { return stackMovedBy(engine().adjustHsv, INT32_MIN, INT32_MAX, INT32_MIN); }},
        ExportCall{"AdjustAeroOutOfRange", [] {
                       return stackMovedBy(engine().adjustAero, INT32_MAX, INT32_MIN, INT32_MAX, -1, INT32_MIN,
                                           INT32_MAX, 1, INT32_MIN, INT32_MAX);
                   }}));

// Before SkinH_Attach the calls only keep their values: no window of the
// thread is subclassed, none looks different. Exits with a bit for each
// thing that is not so.
[[noreturn]] void callEverythingButAttachAndExit() {
    const InstalledSkinFiles files;
    files.installForUser(29);
    const EngineCalls& calls = engine();
    calls.adjustHsv(120, 50, -50);
    calls.setMenuAlpha(50);
    calls.adjustAero(40, 200, 50, 20, 0, 0, 1, 0, 0);
    calls.setAero(1);
    const SkinTestWindow window;
    const bool ownProcedure = ::GetWindowLongPtrW(window.window(), GWLP_WNDPROC) ==
                              static_cast<LONG_PTR>(::GetClassLongPtrW(window.window(), GCLP_WNDPROC));
    const bool opaque = (::GetWindowLongW(window.window(), GWL_EXSTYLE) & WS_EX_LAYERED) == 0;
    const POINT face = window.facePoint();
    const COLORREF system = ::GetSysColor(COLOR_BTNFACE);
    const bool systemFace = capture(window.window()).at(face.x, face.y) ==
                            skin::Rgba{GetRValue(system), GetGValue(system), GetBValue(system), 255};
    std::exit((ownProcedure ? 0 : 1) | (opaque ? 0 : 2) | (systemFace ? 0 : 4));
}

// In a process of its own, as nothing takes an attach back.
TEST(EngineBeforeAttach, HooksNothingAndChangesNoWindow) {
    EXPECT_EXIT(callEverythingButAttachAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::test
