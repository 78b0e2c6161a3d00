#include "windows/fonts.h"

#include <QStringList>

namespace kestra::windows {

QFont fontFor(const FontDefinition& definition)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(definition.family), QString::fromLatin1(definition.substitute)});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(definition.points);
    font.setWeight(definition.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    // The windows' texts are Latin, which needs no shaping: a readout's new
    // text is then laid out from the font's own advances, far cheaper.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace kestra::windows
