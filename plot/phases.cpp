#include "plot/phases.h"

#include "drive/register_map.h"

#include <optional>

namespace kestra::plot {

namespace {

// A speed the panel's slider set is read back at once; a run's never is, so
// only the run's own commands move it from phase to phase.
bool isSpeed(const Write& w) { return w.address == Register::FrequencyCommand && !w.readBack; }

// The phase a speed command leads to from `now`.
Phase next(Phase now, bool zero)
{
    switch (now) {
    case Phase::StartUp:
        return zero ? Phase::One : Phase::Two;
    case Phase::One:
        return zero ? Phase::One : Phase::Two;
    case Phase::Two:
        return zero ? Phase::Three : Phase::Two;
    case Phase::Three:
        return zero ? Phase::Three : Phase::Four;
    case Phase::Four:
        return zero ? Phase::One : Phase::Four;
    case Phase::Stopping:
        break;
    }
    return now;
}

// For each write, whether it is the direction 0 that ends a run's stop:
// the last speed commanded before it is 0 and the next one, if any, is 0 too
// (a phase's own direction write is followed by its speed).
std::vector<bool> stopEnds(const std::vector<Write>& writes)
{
    std::vector<bool> ends(writes.size(), false);
    std::optional<int> lastSpeed;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& w = writes[i];
        if (isSpeed(w)) {
            lastSpeed = w.value;
            continue;
        }
        if (w.address != Register::Direction || w.value != 0 || lastSpeed != 0)
            continue;
        std::optional<int> nextSpeed;
        for (std::size_t j = i + 1; j < writes.size() && !nextSpeed; ++j)
            if (isSpeed(writes[j]))
                nextSpeed = writes[j].value;
        ends[i] = !nextSpeed || *nextSpeed == 0;
    }
    return ends;
}

} // namespace

std::vector<PhaseSpan> inferPhases(const RunRecord& run)
{
    const std::vector<Write>& writes = run.writes;
    const std::vector<bool> ends = stopEnds(writes);
    // The speed command that starts each stop: the last one before its end.
    std::vector<bool> stopStarts(writes.size(), false);
    std::optional<std::size_t> lastSpeedAt;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (isSpeed(writes[i]))
            lastSpeedAt = i;
        else if (ends[i] && lastSpeedAt)
            stopStarts[*lastSpeedAt] = true;
    }

    std::vector<PhaseSpan> spans;
    bool inRun = false;
    auto begin = [&](Phase phase, double at) {
        if (!spans.empty() && spans.back().endSeconds < 0)
            spans.back().endSeconds = at;
        spans.push_back({phase, at, -1});
    };
    // A run ends where the line is lost: it leaves at once, and nothing
    // reaches the drive until the operator acts again.
    std::size_t nextLoss = 0;
    auto lossesUpTo = [&](double seconds) {
        for (; nextLoss < run.lineLosses.size() && run.lineLosses[nextLoss].startSeconds <= seconds; ++nextLoss)
            if (inRun) {
                spans.back().endSeconds = run.lineLosses[nextLoss].startSeconds;
                inRun = false;
            }
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& w = writes[i];
        lossesUpTo(w.seconds);
        if (ends[i] && inRun) {
            spans.back().endSeconds = w.seconds;
            inRun = false;
            continue;
        }
        if (!isSpeed(w))
            continue;
        const bool zero = w.value == 0;
        if (stopStarts[i] && inRun) {
            begin(Phase::Stopping, w.seconds);
        } else if (!inRun) {
            if (zero && !stopStarts[i]) {
                inRun = true;
                begin(Phase::StartUp, w.seconds);
            }
        } else if (const Phase to = next(spans.back().phase, zero); to != spans.back().phase) {
            begin(to, w.seconds);
        }
    }
    lossesUpTo(run.durationSeconds);
    if (!spans.empty() && spans.back().endSeconds < 0)
        spans.back().endSeconds = run.durationSeconds;
    return spans;
}

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::StartUp:
        return "start-up";
    case Phase::One:
        return "1";
    case Phase::Two:
        return "2";
    case Phase::Three:
        return "3";
    case Phase::Four:
        return "4";
    case Phase::Stopping:
        return "stopping";
    }
    return "?";
}

} // namespace kestra::plot
