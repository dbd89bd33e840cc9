/*
 * Counts down from the design height to the first pixel size at which the measured line spacing
 * and CJK advance both fit; SongTi keeps the design height.
 */
#include "ui/font_fit.h"

namespace qv {

int fittedPixelSize(int designHeight, FaceFound face, const std::function<FaceMetrics(int pixelSize)>& measure) {
    if (face == FaceFound::SongTi || designHeight <= 1) return designHeight;
    for (int size = designHeight; size > 1; --size) {
        const FaceMetrics metrics = measure(size);
        if (metrics.lineSpacing <= designHeight && metrics.cjkAdvance <= designHeight) return size;
    }
    return 1;
}

}  // namespace qv
