#include "shell/qt/fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <map>
#include <utility>

#include "ui/font_fit.h"

namespace qv {
namespace {

const QStringList kSongTiFaces{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                               QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC")};
// The first three are 宋体 under its names; the rest stand in for it.
constexpr int kSongTiNames = 3;
const QChar kCjkGlyph(0x4E2D);  // 中

FaceFound faceFound(const QFont& font) {
    const QString family = QFontInfo(font).family();
    for (int i = 0; i < kSongTiNames; ++i) {
        if (family.compare(kSongTiFaces[i], Qt::CaseInsensitive) == 0) return FaceFound::SongTi;
    }
    return FaceFound::Substitute;
}

int pixelSizeFor(const QFont& font, int designHeight) {
    // Asked for each label of the window as it is made: measured once per
    // height and weight.
    static std::map<std::pair<int, int>, int> fitted;
    const std::pair<int, int> key{designHeight, static_cast<int>(font.weight())};
    if (const auto found = fitted.find(key); found != fitted.end()) return found->second;
    const int size = fittedPixelSize(designHeight, faceFound(font), [&font](int pixelSize) {
        QFont probe = font;
        probe.setPixelSize(pixelSize);
        const QFontMetrics metrics(probe);
        return FaceMetrics{.lineSpacing = metrics.lineSpacing(),
                           .cjkAdvance = metrics.horizontalAdvance(kCjkGlyph)};
    });
    fitted.emplace(key, size);
    return size;
}

}  // namespace

QFont songTiFont(int designHeight, QFont::Weight weight) {
    QFont font;
    font.setFamilies(kSongTiFaces);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(designHeight);
    font.setPixelSize(pixelSizeFor(font, designHeight));
    return font;
}

}  // namespace qv
