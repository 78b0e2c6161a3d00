#pragma once
#include "drive/integer.h"

namespace kestra::windows {

class RefusalNote;
class Slider;

// What a parameter slider shows after its move: where its thumb rests, and a mark when
// the drive did not confirm the move or the move was not sent.
class SliderMarks {
public:
    explicit SliderMarks(RefusalNote& note) : note_(note) {}

    // The drive confirmed `position`: the thumb rests there, unmarked.
    void showReadBack(Slider* control, int position);
    // The thumb stays where it was sent (`placed`), framed, its tooltip naming the reading.
    void showFailedReadBack(Slider* control, int placed, Integer reading);
    // A move that sent nothing: the thumb goes back, and the panel says so.
    void showNotSent(Slider* control);

private:
    RefusalNote& note_;
};

} // namespace kestra::windows
