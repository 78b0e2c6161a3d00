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
    return font;
}

} // namespace kestra::windows
