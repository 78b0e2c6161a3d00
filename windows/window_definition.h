#pragma once

#include "windows/system_colour.h"

#include <optional>
#include <span>
#include <string_view>

namespace kestra::windows {

// Plain data describing a window; places and sizes are in twips from the top-left
// corner of the window's client area.

enum class ControlKind { Button, TextBox, Label, Slider, Rectangle, Line };
enum class Alignment { Left, Centre };
enum class LineStyle { Solid, Dotted };
enum class MousePointer { Standard, NoDrop };

// Sizable windows have minimize, maximize and close boxes; a fixed dialog frame only
// the close box and cannot be resized.
enum class Frame { Sizable, FixedDialog };

struct FontDefinition {
    const char* family;
    const char* substitute; // a close face of this machine, used where the family is absent
    double points;
    bool bold = false;
};

constexpr FontDefinition sansSerif(double points, bool bold = false)
{
    return {"MS Sans Serif", "Liberation Sans", points, bold};
}

constexpr FontDefinition narrowSans(double points) { return {"Arial Narrow", "Liberation Sans Narrow", points, false}; }

constexpr FontDefinition StandardFont = sansSerif(8.25);

struct Rgb {
    int red;
    int green;
    int blue;
};

struct SliderDefinition {
    int minimum = 0;
    int maximum = 10;
    int initial = 0;
    int step = 1;      // one arrow key
    int page = 5;      // a click on the track beside the thumb, Page Up or Page Down
    int tickEvery = 1; // tick marks below the track
};

struct ControlDefinition {
    ControlKind kind;
    const char* name;
    const char* caption; // a button's or label's caption, a text box's text
    // A line runs from (left, top) to (left + width, top + height).
    int left;
    int top;
    int width;
    int height;
    int tabOrder = -1; // -1: lines and shapes have no place in the focus order
    FontDefinition font = StandardFont;
    Alignment alignment = Alignment::Left;
    std::optional<SystemColour> foreground = std::nullopt;
    std::optional<SystemColour> background = std::nullopt;
    std::optional<Rgb> fill = std::nullopt; // rectangles
    LineStyle lineStyle = LineStyle::Solid; // lines and rectangle outlines
    MousePointer pointer = MousePointer::Standard;
    SliderDefinition slider = {};
    const char* namedBy = nullptr; // the label whose caption names a text box or slider

    constexpr ControlDefinition withFont(FontDefinition f) const
    {
        ControlDefinition c = *this;
        c.font = f;
        return c;
    }
    constexpr ControlDefinition centred() const
    {
        ControlDefinition c = *this;
        c.alignment = Alignment::Centre;
        return c;
    }
    constexpr ControlDefinition withBackground(SystemColour colour) const
    {
        ControlDefinition c = *this;
        c.background = colour;
        return c;
    }
    constexpr ControlDefinition withPointer(MousePointer p) const
    {
        ControlDefinition c = *this;
        c.pointer = p;
        return c;
    }
    constexpr ControlDefinition namedByLabel(const char* labelName) const
    {
        ControlDefinition c = *this;
        c.namedBy = labelName;
        return c;
    }
};

struct WindowDefinition {
    const char* name;
    const char* caption;
    int clientWidth;
    int clientHeight;
    Frame frame;
    SystemColour background;
    // Where the client area first appears, from the screen's top-left corner.
    int firstLeft;
    int firstTop;
    std::span<const ControlDefinition> controls;

    // nullptr when the window has no control of that name.
    const ControlDefinition* find(std::string_view controlName) const
    {
        for (const ControlDefinition& c : controls)
            if (controlName == c.name)
                return &c;
        return nullptr;
    }
};

} // namespace kestra::windows
