// kestra-plot: draws a line record (KESTRA_TRACE, or the simulator's
// --trace) as a picture of the run, and says what it found; or writes its
// readings as a table for a spreadsheet.
//
//   kestra-plot RECORD [PICTURE.png]     default picture: RECORD with .png
//   kestra-plot --csv RECORD [FILE.csv]  default table: RECORD with .csv
#include "plot/phases.h"
#include "plot/readings_csv.h"
#include "plot/record_file.h"
#include "plot/run_chart.h"
#include "plot/run_record.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace kestra::plot;

namespace {

const char* const Usage = "usage: kestra-plot RECORD [PICTURE.png]\n"
                          "       kestra-plot --csv RECORD [FILE.csv]\n"
                          "Draws a line record as a PNG (default: RECORD with .png): commanded speed and\n"
                          "frequency readings above, current and temperature below, phases shaded.\n"
                          "With --csv, writes one row per reading instead (default: RECORD with .csv):\n"
                          "time in seconds, register, raw byte (-1: no answer), value, unit, phase.\n";

QString withSuffix(const QString& record, const char* suffix)
{
    const QFileInfo info(record);
    return info.dir().filePath(info.completeBaseName() + QLatin1String(suffix));
}

RunRecord runIn(const char* path)
{
    const RecordFile file = readRecordFile(path);
    return decodeRecord(file.bytes, file.reads);
}

int writeCsv(const char* record, const QString& csv)
{
    const RunRecord run = runIn(record);
    std::ofstream out(csv.toStdString());
    if (out)
        writeReadingsCsv(run, inferPhases(run), out);
    // One check covers every failure: a file that did not open, a failed write, and rows still
    // buffered that the flush cannot get to disk.
    if (!out.flush()) {
        std::fprintf(stderr, "kestra-plot: cannot write %s\n", qPrintable(csv));
        return 1;
    }
    std::printf("readings: %zu, table: %s\n", run.readings.size(), qPrintable(csv));
    return 0;
}

// Gaps stand in a trace where there is no value to draw, so they are left out of the count: ten
// samples with three gaps give 7.
std::size_t measured(const std::vector<Sample>& samples)
{
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return !isGap(s); }));
}

void report(const RunRecord& run, const std::vector<PhaseSpan>& spans, const QString& picture)
{
    std::printf(
        "record: %d bytes over %.1f s; %zu speed commands; %zu frequency, %zu current and %zu temperature readings\n",
        run.bytes, run.durationSeconds, run.commandedHz.size(), measured(run.frequencyHz), measured(run.currentMa),
        measured(run.temperature));
    // The set keeps each phase once and in the enum's order, so a run seen as 1, 2, 3, 4, 1 prints
    // "1 2 3 4".
    std::set<Phase> seen;
    int cycles = 0;
    for (const PhaseSpan& s : spans) {
        // Relies on One to Four being adjacent in the enum. Start-up and stopping are left out
        // here but still count in the number of spans printed below.
        if (s.phase >= Phase::One && s.phase <= Phase::Four)
            seen.insert(s.phase);
        // Adds one for each span of phase 4, even one cut short by a stop or a lost line.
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

// Exit codes: 0 when done, 1 when the output could not be written, 2 for wrong arguments or a
// record that cannot be read.
int main(int argc, char** argv)
{
    // Tested before the picture's arguments, where --csv would pass for a record's name. This mode
    // returns before any QApplication is made, as the table needs none.
    if (argc >= 2 && std::strcmp(argv[1], "--csv") == 0) {
        if (argc < 3 || argc > 4) {
            std::fputs(Usage, stderr);
            return 2;
        }
        // Checked up front because a RecordFile has no field to tell an unreadable file from an
        // empty record.
        if (::access(argv[2], R_OK) != 0) {
            std::fprintf(stderr, "kestra-plot: cannot read %s\n", argv[2]);
            return 2;
        }
        const QString record = QString::fromLocal8Bit(argv[2]);
        return writeCsv(argv[2], argc == 4 ? QString::fromLocal8Bit(argv[3]) : withSuffix(record, ".csv"));
    }
    // The count is tested first, so argv[1] is not looked at when there is none.
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // With one argument only a help flag gets here, so the usage is the answer asked for:
        // stdout and 0. A wrong count, or --help with a further argument, goes to stderr with 2.
        std::fputs(Usage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    // The picture is drawn in memory: no display is needed, whatever is set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform here, so the variable must be set by now, and the charts and fonts
    // drawn later need this object alive.
    QApplication app(argc, argv);

    const QString record = QString::fromLocal8Bit(argv[1]);
    if (::access(argv[1], R_OK) != 0) {
        std::fprintf(stderr, "kestra-plot: cannot read %s\n", argv[1]);
        return 2;
    }
    const QString picture = argc == 3 ? QString::fromLocal8Bit(argv[2]) : withSuffix(record, ".png");
    const RunRecord run = runIn(argv[1]);
    const std::vector<PhaseSpan> spans = inferPhases(run);
    const QString title = QFileInfo(record).fileName();
    QString error;
    if (!drawRunChart(run, spans, title, picture, &error)) {
        std::fprintf(stderr, "kestra-plot: %s\n", qPrintable(error));
        return 1;
    }
    // Reached only once the picture is saved, so the path it prints names a file that was written.
    report(run, spans, picture);
    return 0;
}
