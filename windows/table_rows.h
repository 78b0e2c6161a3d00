/*
 * Builds ControlDefinition values by plain aggregate initialisation, so a row with constant
 * arguments can be computed at compile time. Each maker sets the fields its kind needs and leaves
 * the rest at the struct's defaults, such as StandardFont and left alignment. A row is varied by
 * chaining the struct's copy-returning methods, such as centred() or withFont(), on the result.
 * The strings are kept as bare pointers, so they must outlive the row, as literals do.
 */
#pragma once

#include "windows/window_definition.h"

// Row makers for the window tables, so that each table reads one control to a line,
// with its type's standard colours filled in.
namespace kestra::windows::rows {

constexpr ControlDefinition button(const char* name, const char* caption, int left, int top, int width, int height,
                                   int tabOrder)
{
    // Designators must keep the order in which ControlDefinition declares its fields, or the row
    // won't compile. Both colours stay nullopt here.
    return {.kind = ControlKind::Button,
            .name = name,
            .caption = caption,
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .tabOrder = tabOrder};
}

constexpr ControlDefinition textBox(const char* name, const char* text, int left, int top, int width, int height,
                                    int tabOrder)
{
    return {.kind = ControlKind::TextBox,
            .name = name,
            .caption = text,
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .tabOrder = tabOrder,
            .foreground = SystemColour::WindowText,
            .background = SystemColour::Window};
}

constexpr ControlDefinition label(const char* name, const char* caption, int left, int top, int width, int height,
                                  int tabOrder)
{
    return {.kind = ControlKind::Label,
            .name = name,
            .caption = caption,
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .tabOrder = tabOrder,
            .foreground = SystemColour::BtnText,
            .background = SystemColour::BtnFace};
}

constexpr ControlDefinition slider(const char* name, int left, int top, int width, int height, int tabOrder,
                                   SliderDefinition settings)
{
    // With an empty caption, the slider gets its wording through namedByLabel(), chained on the
    // result.
    return {.kind = ControlKind::Slider,
            .name = name,
            .caption = "",
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .tabOrder = tabOrder,
            .slider = settings};
}

constexpr ControlDefinition rectangle(const char* name, int left, int top, int width, int height, Rgb fill,
                                      SystemColour outline)
{
    // The outline colour travels in foreground, apart from fill; tabOrder stays -1, outside the
    // focus order.
    return {.kind = ControlKind::Rectangle,
            .name = name,
            .caption = "",
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .foreground = outline,
            .fill = fill};
}

constexpr ControlDefinition line(const char* name, int x1, int y1, int x2, int y2, LineStyle style, SystemColour colour)
{
    // The end point becomes a signed offset: (600, 300) to (150, 300) gives width -450 and height
    // 0, so left + width is 150 again.
    return {.kind = ControlKind::Line,
            .name = name,
            .caption = "",
            .left = x1,
            .top = y1,
            .width = x2 - x1,
            .height = y2 - y1,
            .foreground = colour,
            .lineStyle = style};
}

} // namespace kestra::windows::rows
