/*
 * Looks up the panel's controls by their table names and ties each slider to its row of actions,
 * ending the program if the tables disagree.
 */
#include "windows/panel_controls.h"

#include "drive/register_map.h"
#include "windows/defined_window.h"

namespace kestra::windows {

PanelControls PanelControls::of(const DefinedWindow& panel)
{
    PanelControls c{
        .turnOn = panel.button("Command1"),
        .refresh = panel.button("Command2"),
        .exit = panel.button("Command3"),
        .read = panel.button("Command4"),
        .write = panel.button("Command5"),
        .resetMicro = panel.button("Command6"),
        .goCycle = panel.button("Command7"),
        .address = panel.textBox("Text1"),
        .status = panel.textBox("Text2"),
        .data = panel.textBox("Text3"),
        .current = panel.textBox("Text4"),
        .temperature = panel.textBox("Text5"),
        .sliders = {},
    };
    const auto actions = panelSliderActions();
    // Checked before the loop, which writes one entry per action: an eighth action would go past
    // the array of seven.
    if (actions.size() != c.sliders.size())
        qFatal("the panel has %zu sliders, its actions table %zu", c.sliders.size(), actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i)
        c.sliders[i] = {&actions[i], panel.slider(actions[i].slider)};
    // acceleration() is simply the first entry, so another row at the front would hand TURN ON the
    // wrong slider.
    if (c.acceleration().action->address != Register::RampRate)
        qFatal("the panel's first slider is not the acceleration");
    return c;
}

} // namespace kestra::windows
