/*
 * Holds the constant table from which the running-cycles window is built: its captions, initial
 * values, fonts and positions in twips. DefinedWindow creates the labels first and the other
 * controls over them, while lines and rectangles are painted on the window itself in row order.
 * CycleWindow finds its boxes, sliders and buttons by the names given here, so renaming one of
 * those ends the program when the window is built. Its phase marks repeat the x positions of the
 * dotted lines and of the axis ends, which must therefore be changed in both places.
 */
#include "windows/table_rows.h"
#include "windows/window_tables.h"

namespace kestra::windows {

namespace {

using namespace rows;

constexpr FontDefinition Credit = narrowSans(6.75);
// These captions can run under the box beside them: Label6 spans 2040 to 3135 while Text5 starts
// at 3000, so CaptionLabel fits the caption to the 960 or so twips left uncovered.
constexpr FontDefinition Heading = sansSerif(12, true);
// The status label's text changes during a run; one too wide for its 2895 twips at this size is
// drawn in a narrower font.
constexpr FontDefinition Status = sansSerif(24);

// The blocks' rows stand before the lines' so that the axis is painted over them: they reach down
// to 975, past the axis at 960.
constexpr Rgb RunningPhaseGrey{128, 128, 128};

// Minimum, maximum, initial position, step, page, tick every.
constexpr SliderDefinition Acceleration{2, 15, 15, 1, 5, 1};
constexpr SliderDefinition Deceleration{2, 15, 3, 1, 5, 1};

// The left part draws one cycle: a time axis with the two running phases as grey blocks
// above it, and under each phase its boxes.
constexpr ControlDefinition CycleControls[] = {
    label("Label7", "VELMORA", 0, 120, 1695, 255, 21).withFont(Credit),
    rectangle("Shape1", 1800, 120, 2055, 855, RunningPhaseGrey, SystemColour::WindowText),
    rectangle("Shape2", 6000, 120, 1935, 855, RunningPhaseGrey, SystemColour::WindowText),
    line("Line1", 120, 960, 8040, 960, LineStyle::Solid, SystemColour::WindowText),
    line("Line2", 1800, 960, 1800, 2880, LineStyle::Dotted, SystemColour::WindowText),
    line("Line3", 3840, 960, 3840, 2760, LineStyle::Dotted, SystemColour::WindowText),
    line("Line4", 6000, 960, 6000, 2880, LineStyle::Dotted, SystemColour::WindowText),
    label("Label2", "t1 [s]:", 240, 1080, 735, 375, 5).withFont(Heading),
    textBox("Text1", "2", 960, 1080, 495, 375, 1).namedByLabel("Label2"),
    label("Label11", "t2 [s]:", 2280, 1080, 735, 375, 12).withFont(Heading),
    textBox("Text2", "5", 3000, 1080, 495, 375, 2).namedByLabel("Label11"),
    label("Label13", "t3 [s]:", 4440, 1080, 735, 375, 14).withFont(Heading),
    textBox("Text3", "3", 5160, 1080, 495, 375, 3).namedByLabel("Label13"),
    label("Label12", "t4 [s]:", 6480, 1080, 735, 375, 13).withFont(Heading),
    textBox("Text4", "5", 7200, 1080, 495, 375, 4).namedByLabel("Label12"),
    label("Label14", "W1 = 0", 480, 1560, 1095, 375, 15).withFont(Heading),
    label("Label6", "W2 [Hz]", 2040, 1560, 1095, 375, 17).withFont(Heading),
    textBox("Text5", "50", 3000, 1560, 495, 375, 6).namedByLabel("Label6"),
    label("Label15", "W3 = 0", 4560, 1560, 1095, 375, 16).withFont(Heading),
    label("Label8", "W4 [Hz]", 6120, 1560, 1095, 375, 18).withFont(Heading),
    textBox("Text6", "45", 7200, 1560, 495, 375, 7).namedByLabel("Label8"),
    label("Label3", "W2 DIR", 1920, 2040, 1095, 375, 19).withFont(Heading),
    textBox("Text7", "CCW", 3000, 2040, 495, 375, 8).namedByLabel("Label3"),
    label("Label4", "W4 DIR", 6120, 2040, 1095, 375, 20).withFont(Heading),
    textBox("Text8", "CW", 7200, 2040, 495, 375, 9).namedByLabel("Label4"),
    label("Label1", "RUN CYCLE", 120, 2760, 2895, 615, 0).withFont(Status),
    button("Command1", "RUN", 8640, 0, 2895, 495, 10),
    button("Command2", "STOP AND EXIT", 8640, 600, 2895, 495, 11),
    label("Label5", "ACCELERATION", 9480, 1560, 1335, 255, 24),
    label("Label18", "MIN", 8760, 1560, 495, 255, 29),
    label("Label17", "MAX", 11160, 1560, 495, 255, 28),
    slider("Slider1", 8640, 1800, 3015, 495, 22, Acceleration).namedByLabel("Label5"),
    label("Label9", "DECELERATION", 9480, 2520, 1335, 255, 25),
    label("Label16", "MIN", 8760, 2400, 495, 255, 27),
    label("Label10", "MAX", 11160, 2400, 495, 255, 26),
    slider("Slider2", 8640, 2760, 3015, 495, 23, Deceleration).namedByLabel("Label9"),
};

} // namespace

const WindowDefinition& CycleDefinition()
{
    // Built on the first call and kept to the program's end, so the returned reference stays valid
    // for a window made from it.
    static const WindowDefinition definition{
        .name = "Form1",
        .caption = "RUNNING CYCLES",
        .clientWidth = 11880,
        .clientHeight = 3315,
        .frame = Frame::Sizable,
        .background = SystemColour::BtnFace,
        .firstLeft = 165,
        .firstTop = 4890,
        .controls = CycleControls,
    };
    return definition;
}

} // namespace kestra::windows
