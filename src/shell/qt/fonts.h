#pragma once

#include <QFont>

namespace qv {

/// 宋体 where installed, else a CJK face that is, at `designHeight` 宋体
/// pixels: a substitute face gets the pixel size at which it takes the room
/// 宋体 takes (see ui/font_fit.h). No smoothing, as the small bitmap faces
/// draw.
QFont songTiFont(int designHeight, QFont::Weight weight = QFont::Normal);

}  // namespace qv
