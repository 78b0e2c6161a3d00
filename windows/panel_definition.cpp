/*
 * Describes the panel as constant data: fonts and slider ranges first, then one row per control,
 * gathered into the definition a DefinedWindow is built from. Sliders and some text boxes refer to
 * their label by name, and PanelControls::of() looks up buttons, text boxes and sliders by the
 * same strings, so a renamed row must be changed there too.
 */
#include "windows/table_rows.h"
#include "windows/window_tables.h"

namespace kestra::windows {

namespace {

using namespace rows;

// At 96 dpi a point is 96/72 of a pixel, so these three sizes come out whole: 6.75 points make 9
// pixels, 12 make 16 and 13.5 make 18.
constexpr FontDefinition Credit = narrowSans(6.75);
constexpr FontDefinition Caption = sansSerif(12);
constexpr FontDefinition Readout = sansSerif(13.5);

// Minimum, maximum, initial position, step, page, tick every.
constexpr SliderDefinition Acceleration{2, 15, 15, 1, 5, 1};
// Starts at 1, not at the minimum. The position is snapped before it is sent, so its words can
// show two frequencies.
constexpr SliderDefinition OutputFrequency{0, 100, 1, 1, 5, 10};
// Moves in steps of 1 from 5000 to 10000, yet the position is sent as a select value, and its
// words know only 5 kHz and 10 kHz.
constexpr SliderDefinition PwmFrequency{5000, 10000, 10000, 1, 5, 500};
// The positions are not nanoseconds: the labels at the two ends read 800ns and 1600ns, and the
// position is turned into a select value.
constexpr SliderDefinition LockoutTime{5000, 10000, 5000, 1, 5, 500};
// Each position is an index into the voltages of motorVoltage(), from 0 for 110 V to 3 for 220 V;
// the four labels under the slider stand in the same order.
constexpr SliderDefinition MotorVoltage{0, 3, 3, 1, 1, 1};
// The start of 85 is repeated in the caption of Label11, so the two change together.
constexpr SliderDefinition TemperatureLimit{0, 100, 85, 1, 5, 10};
// A page is half a tick, 50 against 100, and the ticks divide the range into 20 intervals.
constexpr SliderDefinition I2tLevel{0, 2000, 2000, 1, 50, 100};

// The readout boxes are ordinary text boxes: the operator may type into them, and the
// panel overwrites them whenever it shows a new reading.
constexpr ControlDefinition PanelControls[] = {
    label("Label5", "VELMORA", 0, 0, 2655, 255, 33).withFont(Credit),
    textBox("Text2", "DRIVE STATUS", 240, 360, 2895, 495, 1)
        .withFont(Caption)
        .withBackground(SystemColour::BtnHighlight)
        .withPointer(MousePointer::NoDrop),
    textBox("Text4", "0 [mA]", 480, 1080, 2295, 495, 12).withFont(Readout).centred().namedByLabel("Label23"),
    label("Label23", "DC-link current over 5 seconds", 0, 1680, 3375, 375, 31).withFont(Caption),
    textBox("Text5", "0  ", 480, 2040, 2295, 450, 13).withFont(Readout).centred().namedByLabel("Label10"),
    label("Label10", "Heatsink temperature", 480, 2520, 2775, 495, 14).withFont(Caption),
    slider("Slider6", 480, 3000, 2415, 375, 28, TemperatureLimit).namedByLabel("Label11"),
    label("Label21", "0", 360, 3240, 255, 255, 29),
    label("Label22", "100", 2880, 3240, 375, 255, 30),
    label("Label11", "Temperature Limit (default 85)", 0, 3600, 3255, 375, 15).withFont(Caption),
    button("Command6", "RESET MICRO", 3720, 120, 1095, 495, 2),
    button("Command2", "REFRESH SCREEN", 5160, 120, 1095, 495, 7),
    button("Command1", "TURN ON", 3720, 840, 1095, 495, 3),
    button("Command3", "EXIT", 5160, 840, 1095, 495, 4),
    button("Command7", "GO CYCLE", 3720, 1560, 1095, 495, 32),
    button("Command4", "RD", 5160, 1560, 615, 255, 37),
    button("Command5", "WR", 5760, 1560, 615, 255, 38),
    textBox("Text1", "ADD", 5160, 1800, 615, 285, 39),
    textBox("Text3", "DAT", 5760, 1800, 615, 285, 40),
    label("Label24", "0 mA", 3720, 2760, 375, 255, 35),
    label("Label25", "2000 mA", 5640, 2760, 855, 255, 36),
    slider("Slider7", 3720, 3000, 2535, 495, 41, I2tLevel).namedByLabel("Label6"),
    label("Label6", "I2T Protection Level", 3840, 3600, 2415, 375, 34).withFont(Caption),
    label("Label1", "ACCELERATION", 8400, 120, 1335, 255, 5),
    slider("Slider1", 7560, 360, 3015, 495, 16, Acceleration).namedByLabel("Label1"),
    label("Label7", "MIN", 7200, 480, 495, 255, 9),
    label("Label8", "MAX", 10560, 480, 495, 255, 10),
    label("Label2", " OUTPUT FREQUENCY", 7920, 840, 1935, 375, 6),
    slider("Slider2", 7440, 1080, 3015, 495, 17, OutputFrequency).namedByLabel("Label2"),
    label("Label4", "0 Hz", 7080, 1080, 615, 255, 8),
    label("Label9", "100 Hz", 10440, 1080, 735, 255, 11),
    label("Label12", "PWM FREQUENCY", 8160, 1680, 1935, 375, 19),
    slider("Slider3", 7560, 1920, 3015, 495, 18, PwmFrequency).namedByLabel("Label12"),
    label("Label13", "5 kHz", 7080, 2040, 735, 255, 20),
    label("Label14", "10 kHz", 10560, 2040, 735, 255, 21),
    label("Label17", "LOCKOUT TIME", 8280, 2520, 1575, 375, 25),
    slider("Slider4", 7440, 2760, 3015, 495, 22, LockoutTime).namedByLabel("Label17"),
    label("Label16", "800ns", 6960, 2880, 735, 255, 24),
    label("Label15", "1600ns", 10440, 2880, 735, 255, 23),
    label("Label18", "RATED MOTOR VOLTAGE", 7920, 3360, 2175, 255, 27),
    slider("Slider5", 7560, 3600, 3015, 495, 26, MotorVoltage).namedByLabel("Label18"),
    label("Label20", "110V", 7440, 4080, 615, 255, 42).centred(),
    label("Label27", "147V", 8280, 4080, 615, 255, 45).centred(),
    label("Label26", "195V", 9240, 4080, 615, 255, 44).centred(),
    label("Label19", "220V", 10080, 4080, 615, 255, 43).centred(),
};

} // namespace

const WindowDefinition& PanelDefinition()
{
    // Made on the first call and kept until the program ends, since the window holds only a
    // reference to it. PanelControls here is the array above, not the struct of that name.
    static const WindowDefinition definition{
        .name = "Form2",
        .caption = "KESTRA",
        .clientWidth = 11880,
        .clientHeight = 4320,
        .frame = Frame::FixedDialog,
        .background = SystemColour::InactiveCaptionText,
        .firstLeft = 165,
        .firstTop = 450,
        .controls = PanelControls,
    };
    return definition;
}

} // namespace kestra::windows
