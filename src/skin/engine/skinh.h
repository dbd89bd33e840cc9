#pragma once

#include <cstdint>

// The five calls of our skin engine (the library JiaH.dll). Every argument
// is a signed 32-bit integer; every result is 0 and means nothing. On 32-bit
// Windows they use the convention in which the called function removes its
// arguments (stdcall, as the system's own functions do); x86-64 Linux has
// one calling convention.
//
// Linux: the engine is a plugin on the program's Qt (engine.cpp); without a
// QApplication in the process every call does nothing.
// Windows: the engine skins the windows of the thread that attached it
// (win32/, whose control_colours.h holds the contract with the program's
// window procedure); every call before SkinH_Attach only keeps its values.

#if defined(QV_SKIN_ENGINE_BUILD) && !defined(_WIN32)
#define QV_SKIN_EXPORT __attribute__((visibility("default")))
#else
#define QV_SKIN_EXPORT
#endif

#if defined(_WIN32)
#define QV_SKIN_CALL __stdcall
#else
#define QV_SKIN_CALL
#endif

extern "C" {

/// Reads the skin file (Linux: skinh.she in the directory the engine was
/// loaded from, unless QuorvelSkin_UseFile named another; Windows: see
/// win32/skin_source.h) and gives the application its palette and style sheet
/// (Windows: the windows of the calling thread their colours). A file that is missing or not
/// a well-formed skin leaves the application in the plain look (the style
/// and palette it had before the first attach, and no style sheet). Calling it again reads
/// the file again and starts over: no colour shift, opaque menus, no glass.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL SkinH_Attach();

/// Shifts every colour of the skin: `hue` turns it by that many degrees
/// (modulo 360, so -180..180 covers all), `saturation` and `value` move it by
/// a percentage in -100..100 (clamped; +100 is full, -100 none, 0 unchanged).
/// Each call replaces the previous shift; (0, 0, 0) restores the skin.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL SkinH_AdjustHSV(std::int32_t hue, std::int32_t saturation,
                                            std::int32_t value);

/// Menu transparency in percent, 0..90 (clamped): 0 is opaque, 90 the most
/// transparent the engine allows, so that a menu never disappears.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL SkinH_SetMenuAlpha(std::int32_t transparency);

/// The glass effect: 1 switches it on, any other value off. While off, the
/// values of SkinH_AdjustAero are kept but not shown.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL SkinH_SetAero(std::int32_t on);

/// The glass settings, shown while the glass effect is on:
///   transparency  top-level window transparency in percent, 0..80 (clamped)
///   tintHue       hue of the glass tint in degrees (modulo 360)
///   tintStrength  how far every colour of the skin moves towards the tint,
///                 percent 0..100 (clamped); 0 means no tint
///   frost         every colour moves towards white by a quarter of this
///                 percentage, 0..100 (clamped)
///   reserved1, reserved2   always 0; accepted and ignored
///   menuGlass     1: menus take the window transparency when it is higher
///                 than their own; other values: menus keep their own
///   reserved3, reserved4   accepted and ignored
/// All zero is the glass with no visible change.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL SkinH_AdjustAero(std::int32_t transparency, std::int32_t tintHue,
                                             std::int32_t tintStrength, std::int32_t frost,
                                             std::int32_t reserved1, std::int32_t reserved2,
                                             std::int32_t menuGlass, std::int32_t reserved3,
                                             std::int32_t reserved4);

/// Where SkinH_Attach reads the skin from from now on: the regular file at
/// `path` (a local path, UTF-8) instead of skinh.she beside the engine; null
/// or empty: no skin file, so attaching gives the plain look. A program that
/// writes the skin file itself says so before it attaches: the engine it
/// loads may live elsewhere (an installed engine in the program's folder).
/// Our engine's own call; the program looks it up and does without it.
QV_SKIN_EXPORT std::int32_t QV_SKIN_CALL QuorvelSkin_UseFile(const char* path);

}  // extern "C"

namespace qv::skin {

using SkinH_AttachFn = std::int32_t(QV_SKIN_CALL*)();
using SkinH_AdjustHSVFn = std::int32_t(QV_SKIN_CALL*)(std::int32_t, std::int32_t, std::int32_t);
using SkinH_SetMenuAlphaFn = std::int32_t(QV_SKIN_CALL*)(std::int32_t);
using SkinH_SetAeroFn = std::int32_t(QV_SKIN_CALL*)(std::int32_t);
using QuorvelSkin_UseFileFn = std::int32_t(QV_SKIN_CALL*)(const char*);
using SkinH_AdjustAeroFn = std::int32_t(QV_SKIN_CALL*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t);

}  // namespace qv::skin
