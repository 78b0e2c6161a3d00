// The register conversions take any Integer, and the slider selects any
// double: none of them may stop the program, and every value a slider
// position inside its range produces is one the register takes, so the value
// byte on the line is always 0 to 255.
#include "drive/integer.h"
#include "drive/register_map.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace kestra;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool within(int x, int lo, int hi) { return x >= lo && x <= hi; }

// Any Integer, as a reading or as a position.
void checkInteger(Integer n)
{
    const std::string_view status = StatusText(n);
    require(status == "Drive OK & OFF" || status == "Drive OK & ON" || status == "HEATSINK OVERTEMP" ||
            status == "Udc Undervoltage" || status == "Udc Overvoltage" || status == "I2T Fault" ||
            status == "SHORT CIRCUIT FAULT");
    require(DriveIsOn(n) == ((n & 8) != 0));
    (void)CurrentFromReading(n);
    require(within(TemperatureFromReading(n), 0, 100));
    (void)TemperatureLimitFromRaw(n);
    (void)I2tLevelFromRaw(n);
    (void)PwmSliderFromSelect(n);
    const Integer lockout = LockoutSliderFromSelect(n);
    require(lockout == 5000 || lockout == 10000);

    // The value bytes the panel's sliders send.
    if (within(n, 0, 100)) {
        require(within(TemperatureLimitToRaw(n), 106, 151));
        const Integer snapped = SnapOutputFrequency(n);
        require(snapped == 0 || within(snapped, 10, 100));
    }
    if (within(n, 0, 2000))
        require(within(I2tLevelToRaw(n), 44, 141));
}

void checkSelect(double position)
{
    const Integer pwm = PwmSelectFromSlider(position);
    const Integer lockout = LockoutSelectFromSlider(position);
    require(pwm == 0 || pwm == 1);
    require(lockout == 0 || lockout == 1);
    // The two selects read one position in opposite senses, NaN included.
    require(pwm + lockout == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= sizeof(std::int16_t)) {
        std::int16_t n;
        std::memcpy(&n, data, sizeof n);
        checkInteger(n);
    }
    if (size >= sizeof(double)) {
        double position;
        std::memcpy(&position, data, sizeof position);
        checkSelect(position);
    }
    return 0;
}
