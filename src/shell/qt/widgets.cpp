/*
 * Implements the main window's controls as Qt widgets, converting captions between GBK text and
 * QString through the platform codec. The two labels keep their caption, ignore a set that changes
 * nothing, and paint the text themselves. Push buttons and check boxes let the style draw the
 * control without its text, then draw the caption over it. The radio button turns auto-exclusivity
 * off around a programmatic check.
 */
#include "shell/qt/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/codec.h"

namespace qv {
namespace {

constexpr int kSingleLineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
constexpr int kWrappedFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

/// Line breaks are written CR LF; the toolkit breaks on LF alone.
QString forDisplay(const Text& caption) {
    QString shown = toQString(caption);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

QColor toQColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

QFont fontFor(const FontSpec& spec) {
    // A height of zero or less takes the default, so a spec left at 0 still gets a usable SongTi
    // size.
    QFont font = songTiFont(spec.pixelHeight > 0 ? spec.pixelHeight : kDefaultFontPixelHeight);
    font.setUnderline(spec.underline == Underline::Yes);
    return font;
}

// Decodes the GBK bytes to UTF-8 and builds the QString from that; fromQString runs the same path
// in reverse.
QString toQString(const Text& gbk) { return QString::fromStdString(platform::gbkToUtf8(gbk)); }

Text fromQString(const QString& text) { return platform::utf8ToGbk(text.toStdString()); }

CaptionLabel::CaptionLabel(const Text& caption, const LabelStyle& style, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_shown(forDisplay(caption)), m_style(style) {
    setFont(fontFor(style.font));
    QPalette colours = palette();
    // paintEvent fills with the palette's Window colour, so a style sheet that changes that role
    // also changes the fill.
    colours.setColor(QPalette::Window, toQColor(kButtonFace));
    setPalette(colours);
}

void CaptionLabel::setCaption(const Text& caption) {
    // The refresh timer sets every figure each second, most of them unchanged.
    if (caption == m_caption) return;
    m_caption = caption;
    m_shown = forDisplay(caption);
    // Schedules a repaint instead of painting at once, so several changes in one pass cost a
    // single paint.
    update();
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (m_style.frame == LabelFrame::SingleLine) {
        painter.setPen(Qt::black);
        // A one-pixel pen outlines a rectangle one pixel wider and taller than itself; on a 100x20
        // label the shrunk rectangle keeps the frame on pixels 0 to 99 and 0 to 19.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setFont(font());
    const int flags = m_style.flow == TextFlow::Wrapped ? kWrappedFlags : kSingleLineFlags;
    QRect textRect = rect();
    // The white copy stays in place and the coloured text moves one pixel right and down, so the
    // white shows above and left of it.
    if (m_style.effect == TextEffect::Engraved) {
        painter.setPen(toQColor(kWhite));
        painter.drawText(textRect, flags, m_shown);
        textRect.translate(1, 1);
    }
    // A style without a text colour uses the palette's WindowText.
    painter.setPen(m_style.text ? toQColor(*m_style.text) : palette().color(QPalette::WindowText));
    painter.drawText(textRect, flags, m_shown);
}

TransparentLabel::TransparentLabel(const Text& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    // Nothing fills the background; only the caption is drawn over the parent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(fontFor({}));
}

void TransparentLabel::setCaption(const Text& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    update();
}

void TransparentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), kSingleLineFlags, forDisplay(m_caption));
}

// Accepting the press keeps it from reaching the parent, so the window does not start a drag from
// this label.
void TransparentLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

FramedGroup::FramedGroup(const Text& caption, Rgb background, GroupFace face, QWidget* parent)
    : QGroupBox(toQString(caption), parent) {
    // Set before the first polish: style sheets match it then.
    if (face == GroupFace::Lighter) setProperty("face", QStringLiteral("lighter"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(background));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
}

EditBox::EditBox(const Text& text, QWidget* parent) : QLineEdit(toQString(text), parent) {
    setMaxLength(32767);
}

// The text is converted back to GBK on every read.
Text EditBox::text() const { return fromQString(QLineEdit::text()); }

void EditBox::setText(const Text& text) { QLineEdit::setText(toQString(text)); }

RadioButton::RadioButton(const Text& caption, QWidget* parent)
    : QRadioButton(toQString(caption), parent) {}

void RadioButton::setChecked(bool checked) {
    // An auto-exclusive button would clear its neighbour, and could not be
    // cleared itself while it is the checked one.
    setAutoExclusive(false);
    // Auto-exclusivity is restored only after the change, so clicks by the user still keep one
    // button of the group checked.
    QRadioButton::setChecked(checked);
    setAutoExclusive(true);
}

PushButton::PushButton(const Text& caption, QWidget* parent)
    : QPushButton(toQString(caption), parent) {
    // The button does not become the default when it takes focus, so Enter does not press it.
    setAutoDefault(false);
}

void PushButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the face; the caption is drawn afterwards over the whole rectangle.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // While held down, the caption moves one pixel right and down with the sunken face.
    const int pressedShift = isDown() ? 1 : 0;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::ButtonText));
    painter.drawText(rect().translated(pressedShift, pressedShift),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
}

CheckBox::CheckBox(const Text& caption, QWidget* parent) : QCheckBox(toQString(caption), parent) {}

void CheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The caption's room is measured before the text is cleared, so the style still leaves space
    // for the caption beside the box.
    const QRect captionRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::WindowText));
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace qv
