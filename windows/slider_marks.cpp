/*
 * Turns the outcome of a slider's move into a thumb position, slider marks and the panel's shared
 * note.
 */
#include "windows/slider_marks.h"

#include "windows/refusal_note.h"
#include "windows/slider.h"

namespace kestra::windows {

void SliderMarks::showReadBack(Slider* control, int position)
{
    control->settle(position);
    control->clearFailedReadBack();
    // A typed refusal showing in that note stays.
    note_.clearNotSent();
}

void SliderMarks::showFailedReadBack(Slider* control, int placed, Integer reading)
{
    // The status box stays the drive's status; the mark is on the slider.
    control->settle(placed);
    // A reading of -1 is told as "nothing", 300 as the number itself.
    control->markFailedReadBack(
        QStringLiteral("Read-back failed: the drive answered %1. The thumb stands where it was sent, which the drive "
                       "did not confirm.")
            .arg(reading < 0 ? QStringLiteral("nothing") : QString::number(reading)));
}

void SliderMarks::showNotSent(Slider* control)
{
    // The resting place and an earlier failed read-back's frame stay as they were.
    control->returnToRest();
    control->setNote(RefusalNote::NotSentWhy);
    note_.showNotSent();
}

} // namespace kestra::windows
