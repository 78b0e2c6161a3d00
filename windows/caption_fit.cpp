#include "windows/caption_fit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <array>
#include <vector>

namespace kestra::windows {

namespace {

// A face of the same design, narrower, where the machine has one.
const QStringList NarrowFamilies{QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")};

// Condensing a face by more than a tenth makes it look squashed; a narrow face reads better.
constexpr std::array<int, 2> Condensed{95, 90};
// Steps towards three quarters of the size, for what the narrow face does not fit either.
constexpr std::array<double, 5> Smaller{0.95, 0.9, 0.85, 0.8, 0.75};

QFont condensed(QFont font, int stretch)
{
    font.setStretch(stretch);
    return font;
}

bool isNarrowFace(const QFont& font)
{
    return QFontInfo(font).family().contains(QLatin1String("Narrow"), Qt::CaseInsensitive);
}

std::vector<QFont> narrowerVersions(const QFont& font)
{
    std::vector<QFont> versions;
    for (int stretch : Condensed)
        versions.push_back(condensed(font, stretch));
    // A stretch factor is taken relative to the face's own width, so the narrow face is
    // used at its own width and made smaller rather than condensed further.
    QFont narrow = font;
    if (!isNarrowFace(font)) {
        narrow.setFamilies(NarrowFamilies);
        narrow.setStretch(QFont::AnyStretch);
        versions.push_back(narrow);
    }
    for (double factor : Smaller) {
        QFont smaller = narrow;
        smaller.setPointSizeF(font.pointSizeF() * factor);
        versions.push_back(smaller);
    }
    return versions;
}

// The widest of the room's strips left when `cover` is taken off one of its sides; the
// room itself when `cover` touches none of them. Ties go to the strip that keeps the
// room's full height, where a line of text lies.
QRect besideCover(const QRect& room, const QRect& cover)
{
    std::vector<QRect> strips;
    if (cover.left() <= room.left())
        strips.push_back(QRect(QPoint(cover.right() + 1, room.top()), room.bottomRight()));
    if (cover.right() >= room.right())
        strips.push_back(QRect(room.topLeft(), QPoint(cover.left() - 1, room.bottom())));
    if (cover.top() <= room.top())
        strips.push_back(QRect(QPoint(room.left(), cover.bottom() + 1), room.bottomRight()));
    if (cover.bottom() >= room.bottom())
        strips.push_back(QRect(room.topLeft(), QPoint(room.right(), cover.top() - 1)));
    QRect best = room;
    long long bestArea = -1;
    for (const QRect& s : strips) {
        const long long area = s.isValid() ? static_cast<long long>(s.width()) * s.height() : 0;
        if (area > bestArea) {
            best = s.isValid() ? s : QRect(room.topLeft(), QSize(0, 0));
            bestArea = area;
        }
    }
    return best;
}

} // namespace

bool captionFits(const QFont& font, const QString& caption, const QRect& room, int flags)
{
    if (caption.isEmpty())
        return true;
    const QFontMetricsF metrics(font);
    const QRectF space(room);
    QRectF needed = metrics.boundingRect(space, flags, caption);
    // Ink reaching past the first or last glyph's advance (a slanted V or W) counts too.
    needed.adjust(std::min(0.0, metrics.leftBearing(caption.front())), 0,
                  -std::min(0.0, metrics.rightBearing(caption.back())), 0);
    constexpr double Slack = 0.01;
    return needed.left() >= space.left() - Slack && needed.right() <= space.right() + Slack &&
           needed.top() >= space.top() - Slack && needed.bottom() <= space.bottom() + Slack;
}

QFont fittingFont(const QFont& font, const QString& caption, const QRect& room, int flags)
{
    if (captionFits(font, caption, room, flags))
        return font;
    const std::vector<QFont> versions = narrowerVersions(font);
    for (const QFont& version : versions)
        if (captionFits(version, caption, room, flags))
            return version;
    return versions.back();
}

const QFont& FittedFont::of(const QFont& font, const QString& caption, const QRect& room, int flags)
{
    if (flags != flags_ || room != room_ || !(font == font_) || fitted_.size() >= Remembered) {
        fitted_.clear();
        font_ = font;
        room_ = room;
        flags_ = flags;
    }
    auto found = fitted_.constFind(caption);
    if (found == fitted_.constEnd())
        found = fitted_.insert(caption, fittingFont(font, caption, room, flags));
    return *found;
}

QRect uncoveredRoom(const QWidget* label)
{
    const QRect box = label->geometry();
    const QWidget* window = label->parentWidget();
    if (window == nullptr)
        return label->rect();
    QRect room = box & window->rect().adjusted(1, 0, -1, 0);
    // Children are kept in stacking order: those after the label lie above it.
    bool above = false;
    for (const QObject* child : window->children()) {
        if (child == label) {
            above = true;
            continue;
        }
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!above || sibling == nullptr || sibling->isWindow() || !sibling->isVisibleTo(window))
            continue;
        const QRect cover = sibling->geometry() & room;
        if (!cover.isEmpty())
            room = besideCover(room, cover);
    }
    return room.translated(-box.topLeft());
}

QRect textBoxRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    room = room.marginsRemoved(box->textMargins());
    // The line edit keeps two pixels either side of its text for the cursor.
    constexpr int CursorMargin = 2;
    return room.adjusted(CursorMargin, 0, -CursorMargin, 0);
}

void keepTextBoxTextWhole(QLineEdit* box, const QFont& font)
{
    // The room is asked of the style once per size: a readout's text changes
    // several times a second, its box's size never during a run.
    auto refit = [box, font, size = QSize(), room = QRect(), fitted = FittedFont()](const QString& text) mutable {
        if (box->size() != size) {
            size = box->size();
            room = textBoxRoom(box);
        }
        const QFont& fitting = fitted.of(font, text, room, Qt::AlignLeft | Qt::AlignVCenter);
        if (!(fitting == box->font()))
            box->setFont(fitting);
    };
    QObject::connect(box, &QLineEdit::textChanged, box, refit);
    refit(box->text());
}

} // namespace kestra::windows
