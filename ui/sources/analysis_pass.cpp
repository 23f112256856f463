#include "ui/sources/analysis_pass.h"

#include "core/failure.h"
#include "ui/engine/ffmpeg_runner.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tessaly::ui {

namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// The edge branches print their times moved by these offsets. The pauses of
// the file never come out below -5 s (a silence at the very start is printed
// with a start up to the minimum duration before 0), so the three kinds of
// lines are told apart by their values alone.
constexpr double kLeadingOffset = 100;
constexpr double kTrailingOffset = 50;
constexpr double kLeadingBelow = -75;
constexpr double kTrailingBelow = -25;

QString number(double value) {
    return formatFfmpegNumber(value);
}

QString detector(const DetectionConfig& config, double minimum) {
    return QStringLiteral("silencedetect=noise=") + number(config.silenceThresholdDb) +
           QStringLiteral("dB:d=") + number(minimum);
}

QString filterGraph(const AnalysisPassPlan& plan) {
    const double window = edgeWindowSeconds(plan.config);
    QString main = detector(plan.config, plan.config.silenceMinDurationSeconds);
    QStringList branches;
    const bool volumeWindow = plan.volume && (plan.volumeFrom || plan.volumeTo);
    if (plan.volume && !volumeWindow)
        main += QStringLiteral(",volumedetect");
    if (volumeWindow) {
        QStringList trim;
        if (plan.volumeFrom)
            trim << QStringLiteral("start=") + number(*plan.volumeFrom);
        if (plan.volumeTo)
            trim << QStringLiteral("end=") + number(*plan.volumeTo);
        branches << QStringLiteral("atrim=%1,volumedetect").arg(trim.join(u':'));
    }
    if (plan.leading) {
        branches << QStringLiteral("atrim=end=%1,asetpts=PTS-%2/TB,%3")
                        .arg(number(window), number(kLeadingOffset), detector(plan.config, 0));
    }
    if (plan.trailingFrom) {
        branches << QStringLiteral("atrim=start=%1,asetpts=PTS-%2/TB,%3")
                        .arg(number(*plan.trailingFrom),
                             number(*plan.trailingFrom + kTrailingOffset),
                             detector(plan.config, 0));
    }
    // The piece is cut here rather than by FFmpeg's own -ss/-t trimming,
    // which converts the samples to 16 bits first and so moves pause edges.
    QStringList head;
    if (plan.from > 0)
        head << QStringLiteral("start=0");
    if (plan.length)
        head << QStringLiteral("end=") + number(*plan.length);
    // The detectors are cheap per sample; what the pass spends beside the
    // decoding goes mostly to handing frames from filter to filter, and an
    // MP3 frame holds only 1,152 samples. Frames of 8,192 take a tenth off
    // the pass and change nothing found: every filter here reads sample by
    // sample, timed by its frame's start plus the samples before it. Only
    // where the decoder's frames follow one another without a gap in their
    // times, which merging would close (a Vorbis stream's first frames have
    // one). The last frame is not padded.
    const QString largeFrames =
        plan.mergeFrames ? QStringLiteral("asetnsamples=n=8192:p=0,") : QString();
    const QString cut =
        largeFrames +
        (head.isEmpty() ? QString() : QStringLiteral("atrim=%1,").arg(head.join(u':')));
    if (branches.isEmpty())
        return cut + main;
    QString graph = cut + QStringLiteral("asplit=%1[main]").arg(branches.size() + 1);
    for (int i = 0; i < branches.size(); ++i)
        graph += QStringLiteral("[b%1]").arg(i);
    for (int i = 0; i < branches.size(); ++i)
        graph += QStringLiteral(";[b%1]%2,anullsink").arg(i).arg(branches[i]);
    return graph + QStringLiteral(";[main]") + main;
}

// Pairs of start and end lines of one edge branch, moved back by `offset`.
struct BranchLines {
    QList<SilenceInterval> intervals;
    std::optional<double> pendingStart;

    void start(double value) { pendingStart = value; }
    void end(double value, double duration) {
        SilenceInterval interval;
        interval.end = value;
        interval.duration = duration;
        interval.start = pendingStart.value_or(std::round((value - duration) * 1e6) / 1e6);
        intervals << interval;
        pendingStart.reset();
    }
};

} // namespace

double edgeWindowSeconds(const DetectionConfig& config) {
    return std::min(config.silenceMinDurationSeconds, kEdgeWindowCapSeconds);
}

QStringList analysisPassArguments(const AnalysisPassPlan& plan) {
    QStringList input = FfmpegRunner::inputArguments(plan.path);
    const qsizetype at = input.indexOf(QStringLiteral("-i"));
    // Decoding starts a little before the piece; the graph cuts it exactly.
    QStringList seek;
    if (plan.from > 0)
        seek << QStringLiteral("-ss") << number(plan.from) << QStringLiteral("-noaccurate_seek");
    for (qsizetype i = seek.size() - 1; i >= 0; --i)
        input.insert(at, seek[i]);
    return input + QStringList{QStringLiteral("-af"),  filterGraph(plan),     QStringLiteral("-vn"),
                               QStringLiteral("-sn"),  QStringLiteral("-dn"), QStringLiteral("-f"),
                               QStringLiteral("null"), QStringLiteral("-")};
}

namespace {

// The number after `key` in `line` ("silence_start: -99.5"), as the
// expressions of the silence lines read it; none when there is none.
std::optional<double> numberAfter(QStringView line, QLatin1StringView key) {
    const qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    qsizetype from = at + key.size();
    while (from < line.size() && line[from].isSpace())
        ++from;
    qsizetype to = from;
    while (to < line.size() && (line[to].isDigit() || line[to] == u'.' || line[to] == u'-' ||
                                line[to] == u'+' || line[to] == u'e' || line[to] == u'E'))
        ++to;
    bool ok = false;
    const double value = line.sliced(from, to - from).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A silence line of an edge window: its time lies below every time of the
// file's own lines, and tells which window printed it.
struct EdgeLine {
    bool leading = false;
    std::optional<double> start;    // a start line's time
    std::optional<double> end;      // an end line's time,
    std::optional<double> duration; // with its duration
};

std::optional<EdgeLine> readEdgeLine(QStringView line) {
    if (!line.contains(QLatin1StringView("silence_"), Qt::CaseInsensitive))
        return std::nullopt;
    EdgeLine edge;
    edge.start = numberAfter(line, QLatin1StringView("silence_start:"));
    if (!edge.start) {
        edge.end = numberAfter(line, QLatin1StringView("silence_end:"));
        edge.duration = numberAfter(line, QLatin1StringView("silence_duration:"));
        if (!edge.end || !edge.duration)
            return std::nullopt;
    }
    const double time = edge.start ? *edge.start : *edge.end;
    if (!(time < kTrailingBelow))
        return std::nullopt;
    edge.leading = time < kLeadingBelow;
    return edge;
}

// Calls `visit` with every line of `text` (without its break) and the line
// with its break; lines end at a line feed or a carriage return.
template <typename Visit> void forEachLine(QStringView text, Visit visit) {
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        while (to < text.size() && text[to] != u'\n' && text[to] != u'\r')
            ++to;
        const qsizetype next = to < text.size() ? to + 1 : to;
        visit(text.sliced(from, to - from), text.sliced(from, next - from));
        from = next;
    }
}

} // namespace

QString withoutEdgeWindowLines(const QString& piece) {
    if (!piece.contains(QLatin1StringView("silence_"), Qt::CaseInsensitive))
        return piece;
    QString kept;
    kept.reserve(piece.size());
    forEachLine(piece, [&kept](QStringView line, QStringView withBreak) {
        if (!readEdgeLine(line))
            kept += withBreak;
    });
    return kept;
}

AnalysisPassOutput parseAnalysisPass(const QString& text, const AnalysisPassPlan& plan) {
    static const QRegularExpression samplesRe(QStringLiteral(R"(n_samples:\s*(\d+))"), kCaseless);

    // The edge branches print thousands of lines (a minimum of 0 reports
    // every gap between two loud samples), so lines are read in place and
    // a branch line's number taken without the expressions; the file's own
    // lines, few, go to the silence-line parser as a text of their own.
    BranchLines leading;
    BranchLines trailing;
    QStringList mainLines;
    forEachLine(text, [&](QStringView line, QStringView) {
        if (line.isEmpty())
            return;
        const std::optional<EdgeLine> edge = readEdgeLine(line);
        if (!edge) {
            mainLines << line.toString();
            return;
        }
        BranchLines& branch = edge->leading ? leading : trailing;
        const double offset = edge->leading ? kLeadingOffset : kTrailingOffset;
        if (edge->start)
            branch.start(*edge->start + offset);
        else
            branch.end(*edge->end + offset, *edge->duration);
    });

    AnalysisPassOutput output;
    const QString mainText = mainLines.join(u'\n');
    output.intervals = parseSilenceLines(mainText);
    output.processedEnd = lastProgressTime(mainText);
    output.leadingIntervals = leading.intervals;
    output.trailingIntervals = trailing.intervals;
    if (plan.volume) {
        try {
            output.volume = parseVolumeOutput(mainText);
            if (const auto samples = samplesRe.match(mainText); samples.hasMatch())
                output.volumeSamples = samples.captured(1).toLongLong();
        } catch (const Failure& failure) {
            output.volumeError = failure.message();
        }
    }
    return output;
}

std::optional<double> leadingSilenceOfPass(const AnalysisPassOutput& output,
                                           const DetectionConfig& config) {
    if (!output.processedEnd || !(output.processedEnd->seconds > 0))
        throw Failure(QStringLiteral("Invalid silencedetect probe: missing processed-end marker."));
    const double end = std::min(edgeWindowSeconds(config), output.processedEnd->seconds);
    // The moved times keep fewer digits than FFmpeg prints near 0; the
    // reported duration keeps six of its own and makes up for them.
    QList<SilenceInterval> intervals = output.leadingIntervals;
    for (SilenceInterval& interval : intervals)
        interval.end = std::max(interval.end, std::max(0.0, interval.start) + interval.duration);
    return leadingSilenceOf(intervals, end);
}

std::optional<std::optional<double>> trailingSilenceOfPass(const AnalysisPassOutput& output,
                                                           const DetectionConfig& config,
                                                           double trailingFrom) {
    if (!output.processedEnd || !(output.processedEnd->seconds > 0))
        throw Failure(QStringLiteral("Invalid silencedetect probe: missing processed-end marker."));
    const double window = edgeWindowSeconds(config);
    const ProgressTime& processed = *output.processedEnd;
    if (std::max(0.0, processed.seconds - window) + kEdgeToleranceSeconds < trailingFrom)
        return std::nullopt; // the branch began inside the window
    // The silence running to the end of the decode, measured by its own
    // reported duration: sharper than the printed progress time.
    const double tolerance = kEdgeToleranceSeconds + processed.resolution;
    const QList<SilenceInterval>& intervals = output.trailingIntervals;
    for (auto it = intervals.crbegin(); it != intervals.crend(); ++it) {
        const double end = trailingFrom + it->end;
        if (std::abs(end - processed.seconds) <= tolerance) {
            // The reported duration keeps six significant digits of its own,
            // where the moved times lose them to the offset.
            const double length = std::min(window, it->duration);
            return length > 0 ? std::optional<double>(length) : std::nullopt;
        }
    }
    return std::optional<double>();
}

} // namespace tessaly::ui
