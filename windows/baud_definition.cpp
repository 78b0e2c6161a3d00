/*
 * Describes the port window as constant data: its caption, size, colour and two port buttons, kept
 * in one object that each caller shares.
 */
#include "windows/table_rows.h"
#include "windows/window_tables.h"

namespace kestra::windows {

namespace {

using namespace rows;

// BaudWindow looks its buttons up by these names, so both must change together.
constexpr ControlDefinition BaudControls[] = {
    button("Command1", "GO    COM1", 2400, 240, 2055, 735, 0),
    button("Command2", "GO   COM2", 2400, 1200, 2055, 735, 1),
};

} // namespace

const WindowDefinition& BaudDefinition()
{
    static const WindowDefinition definition{
        .name = "Baud",
        .caption = "SET COM PORT",
        .clientWidth = 6420,
        .clientHeight = 2505,
        .frame = Frame::Sizable,
        .background = SystemColour::BtnFace,
        .firstLeft = 60,
        .firstTop = 345,
        .controls = BaudControls,
    };
    return definition;
}

} // namespace kestra::windows
