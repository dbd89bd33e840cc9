#pragma once

#include <cstdint>

#include "skin/format/colour.h"
#include "skin/format/skin_file.h"

// The colours an engine paints a program's windows with, made from a skin's
// palette: faces, text and buttons, kept readable and kept in the relations
// the program gives them. Pure arithmetic; the Windows engine paints with it.

namespace qv::skin {

/// The smallest difference of brightness (luma, 0..255) at which two faces
/// read as distinct: a face the program gives lighter (or darker) than the
/// window stays at least this much lighter (or darker) in every skin.
inline constexpr int kMinFaceStep = 12;

/// The contrast every text keeps against the face it is drawn on (the ratio
/// of relative luminances, 1..21; 4.5 is the usual threshold for body text).
inline constexpr double kMinTextContrast = 4.5;

/// Brightness 0..255 with the weights of the eye (Rec. 601), rounded.
int luma(Rgba colour);

/// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrastRatio(Rgba a, Rgba b);

/// `colour` mixed towards white (`step` > 0) or black (`step` < 0) just far
/// enough that its luma moved by |step|; white or black when that is
/// further than the colour can go.
Rgba moveLuma(Rgba colour, int step);

/// `face` moved just far enough into the middle that a face kMinFaceStep
/// lighter and one kMinFaceStep darker both exist.
Rgba faceWithRoom(Rgba face);

/// A grey-ish colour (its channels within a small spread), as window faces
/// are; a colour of its own (red, a strong blue) is not a face.
bool isNeutral(Rgba colour);

/// The skin's counterpart of `given`, a background a program chose
/// relative to the system's face `systemFace`: the system face itself
/// becomes `skinFace`; a neutral colour lighter or darker than it becomes
/// `skinFace` moved the same way by the same luma difference, at least
/// kMinFaceStep; a colour of its own stays as it is.
Rgba mapRelativeFace(Rgba given, Rgba systemFace, Rgba skinFace);

/// `text` when it contrasts with `face` by kMinTextContrast, otherwise black
/// or white, whichever contrasts more.
Rgba readableOn(Rgba text, Rgba face);

/// `text` made lighter (on a dark face) or darker (on a light one) just far
/// enough to contrast with `face` by kMinTextContrast, keeping its hue as
/// long as it can: for text whose colour means something (a red figure)
/// drawn on a background it did not choose. Black or white when no shade
/// of its colour reads.
Rgba readableKeepingHue(Rgba text, Rgba face);

/// `face` moved away from `text` (lighter where it is the lighter of the
/// two, darker otherwise) just far enough that `text` contrasts with it by
/// `minimum`; white or black where even they do not: for a text whose
/// colour the system chooses (a disabled edit box's grey).
Rgba faceReadingText(Rgba face, Rgba text, double minimum);

/// Everything a window engine paints, after the transform.
struct WindowLook {
    Rgba face;          ///< windows, dialogs, group boxes, labels, check boxes
    Rgba text;          ///< text on the face
    Rgba editFace;      ///< edit boxes and lists
    Rgba editText;      ///< text in them
    Rgba buttonFace;    ///< push buttons
    Rgba buttonTop;     ///< the top of a push button's gradient
    Rgba buttonText;
    Rgba buttonPressed; ///< a pushed button's face
    Rgba buttonFrame;   ///< a push button's outline
    Rgba mutedText;     ///< disabled text
    friend bool operator==(const WindowLook&, const WindowLook&) = default;
};

/// The look of `palette` after `transform`. Roles the skin leaves out come
/// from the ones it has (the face from the button colour and the other way
/// round, text from text); every text is readable on its face, whatever the
/// shift (a value of -100 turns every colour black).
WindowLook makeWindowLook(const Palette& palette, const ColourTransform& transform);

}  // namespace qv::skin
