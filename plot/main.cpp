// kestra-plot: draws a line record (KESTRA_TRACE, or the simulator's
// --trace) as a picture of the run, and says what it found.
//
//   kestra-plot RECORD [PICTURE.png]     default picture: RECORD with .png
#include "plot/phases.h"
#include "plot/run_chart.h"
#include "plot/run_record.h"
#include "simulator/trace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

using namespace kestra::plot;

namespace {

const char* const Usage = "usage: kestra-plot RECORD [PICTURE.png]\n"
                          "Draws a line record as a PNG (default: RECORD with .png): commanded speed and\n"
                          "frequency readings above, current and temperature below, phases shaded.\n";

QString pictureFor(const QString& record)
{
    const QFileInfo info(record);
    return info.dir().filePath(info.completeBaseName() + ".png");
}

void report(const RunRecord& run, const std::vector<PhaseSpan>& spans, const QString& picture)
{
    std::printf("record: %d bytes over %.1f s; %zu speed commands; %zu frequency, %zu current and %zu temperature readings\n",
                run.bytes, run.durationSeconds, run.commandedHz.size(), run.frequencyHz.size(), run.currentMa.size(),
                run.temperature.size());
    std::set<Phase> seen;
    int cycles = 0;
    for (const PhaseSpan& s : spans) {
        if (s.phase >= Phase::One && s.phase <= Phase::Four)
            seen.insert(s.phase);
        cycles += s.phase == Phase::Four;
    }
    std::string names;
    for (Phase p : seen)
        names += std::string(names.empty() ? "" : " ") + phaseName(p);
    std::printf("phases: %zu (%s) in %zu spans; cycles through phase 4: %d\n", seen.size(), names.c_str(), spans.size(),
                cycles);
    std::printf("picture: %s\n", qPrintable(picture));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(Usage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    // The picture is drawn in memory: no display is needed, whatever is set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString record = QString::fromLocal8Bit(argv[1]);
    if (::access(argv[1], R_OK) != 0) {
        std::fprintf(stderr, "kestra-plot: cannot read %s\n", argv[1]);
        return 2;
    }
    const QString picture = argc == 3 ? QString::fromLocal8Bit(argv[2]) : pictureFor(record);
    const RunRecord run = decodeRecord(kestra::sim::readTraceFile(record.toStdString()));
    const std::vector<PhaseSpan> spans = inferPhases(run);
    const QString title = QFileInfo(record).fileName();
    QString error;
    if (!drawRunChart(run, spans, title, picture, &error)) {
        std::fprintf(stderr, "kestra-plot: %s\n", qPrintable(error));
        return 1;
    }
    report(run, spans, picture);
    return 0;
}
