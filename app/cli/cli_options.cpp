/*
 * Turns the tool's argument list into CliOptions. parseArguments walks the arguments once.
 * Anything that is not an option becomes a file. Each option name is looked up in valueOptions or
 * flagOptions and passed to applyValue or applyFlag. applyValue checks each value against the
 * window's limits and returns a UsageError naming the option, the accepted form and the raw value.
 * After the loop come the cross-option conflicts and the audio-extension check, both skipped when
 * help or version was asked for. parseDurationText and parseTimeText read the lengths and times
 * used by --target and --cut-at. notUtf8 renders invalid UTF-8 with escapes, and helpText fills
 * the preset list and core count into the usage text.
 */
#include "app/cli/cli_options.h"

#include <QStringDecoder>

#include "ui/export/formats/export_formats.h"
#include "ui/planning/project_settings.h"
#include "ui/session/parallel_jobs.h"
#include "ui/sources/audio_formats.h"

#include <QRegularExpression>
#include <cmath>

namespace tessaly::cli {

namespace {

using ui::TrackNumberPosition;

// Options that take a value, in --help order.
const QStringList& valueOptions() {
    // Matched exactly against the text after "--" (and before any "="). A name in neither list is
    // an unknown option.
    static const QStringList names{QStringLiteral("title"),
                                   QStringLiteral("target"),
                                   QStringLiteral("threshold"),
                                   QStringLiteral("min-silence"),
                                   QStringLiteral("number-position"),
                                   QStringLiteral("format"),
                                   QStringLiteral("preset"),
                                   QStringLiteral("output"),
                                   QStringLiteral("ffmpeg-path"),
                                   QStringLiteral("cut-at"),
                                   QStringLiteral("jobs"),
                                   QStringLiteral("cuts")};
    return names;
}

const QStringList& flagOptions() {
    static const QStringList names{QStringLiteral("span"),    QStringLiteral("split"),
                                   QStringLiteral("plan"),    QStringLiteral("json"),
                                   QStringLiteral("verbose"), QStringLiteral("help"),
                                   QStringLiteral("version")};
    return names;
}

// A number with an optional unit suffix ("-35", "-35dB", "0.5s").
std::optional<double> parseNumber(QString text, const QString& unit) {
    // The unit is removed once, only from the end and in any case: "-35DB" gives -35, and "0.5 s"
    // is chopped to "0.5 " and trimmed again to 0.5.
    text = text.trimmed();
    if (!unit.isEmpty() && text.endsWith(unit, Qt::CaseInsensitive))
        text.chop(unit.size());
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Non-finite results are rejected along with unparsable text.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString number(double value) {
    // Up to ten significant digits, so the limits in error messages print without trailing zeros.
    return QString::number(value, 'g', 10);
}

std::optional<UsageError> applyValue(CliOptions& options, const QString& name,
                                     const QString& value) {
    // Builds messages of the form "--NAME: expected WHAT, got 'VALUE'", quoting the value as
    // given, untrimmed.
    const auto error = [&](const QString& expected) {
        return UsageError{QStringLiteral("--%1: expected %2, got '%3'").arg(name, expected, value)};
    };
    if (name == u"title") {
        options.title = value;
    } else if (name == u"target") {
        // Example: "1h30m" gives 5400. The minimum is checked on this parsed value, before
        // normalizeTargetTrackLength runs.
        const auto seconds = parseDurationText(value);
        const QString expected =
            QStringLiteral("a track length of at least %1 seconds, such as 600, 45m or 1h30m")
                .arg(number(ui::minimumTargetTrackLengthSeconds));
        if (!seconds || *seconds < ui::minimumTargetTrackLengthSeconds)
            return error(expected);
        options.targetSeconds = ui::normalizeTargetTrackLength(*seconds);
    } else if (name == u"threshold") {
        const auto db = parseNumber(value, QStringLiteral("dB"));
        // Both limits are inclusive; a value exactly at either bound is accepted.
        if (!db || *db < ui::minimumSilenceThresholdDb || *db > ui::maximumSilenceThresholdDb)
            return error(QStringLiteral("a level in dB from %1 to %2")
                             .arg(number(ui::minimumSilenceThresholdDb),
                                  number(ui::maximumSilenceThresholdDb)));
        options.thresholdDb = db;
    } else if (name == u"min-silence") {
        const auto seconds = parseNumber(value, QStringLiteral("s"));
        if (!seconds || *seconds < ui::minimumSilenceMinDurationSeconds ||
            *seconds > ui::maximumSilenceMinDurationSeconds)
            return error(QStringLiteral("a pause length in seconds from %1 to %2")
                             .arg(number(ui::minimumSilenceMinDurationSeconds),
                                  number(ui::maximumSilenceMinDurationSeconds)));
        options.minSilenceSeconds = seconds;
    } else if (name == u"number-position") {
        // Trimmed and lowercased first, so " After" is read the same as "after".
        const auto position = ui::trackNumberPositionFromText(value.trimmed().toLower());
        if (!position)
            return error(QStringLiteral("one of: before, after"));
        options.numberPosition = position;
    } else if (name == u"format") {
        const QStringList formats = ui::visibleExportFormatIds();
        // The format id is stored in the same trimmed, lowercase form that was checked against the
        // visible ids.
        if (!formats.contains(value.trimmed().toLower()))
            return error(QStringLiteral("one of: ") + formats.join(QStringLiteral(", ")));
        options.format = value.trimmed().toLower();
    } else if (name == u"preset") {
        // The preset is only trimmed here; it is not checked against the format's presets.
        options.preset = value.trimmed();
    } else if (name == u"output") {
        if (value.trimmed().isEmpty())
            return error(QStringLiteral("a folder"));
        // Only a blank value is rejected; the folder is stored as given, untrimmed.
        options.outputFolder = value;
    } else if (name == u"ffmpeg-path") {
        // A value like "-version" is far likelier a slip than a program.
        if (value.trimmed().isEmpty() || value.trimmed().startsWith(u'-'))
            return error(QStringLiteral("the path of an FFmpeg program"));
        options.ffmpegPath = value.trimmed();
    } else if (name == u"jobs") {
        const std::optional<int> jobs = ui::parseParallelJobs(value);
        if (!jobs)
            return error(QStringLiteral("a whole number of at least 1"));
        options.jobs = jobs;
    } else if (name == u"cut-at") {
        // Each comma-separated part must parse on its own, so a trailing comma leaves an empty
        // part and fails the whole option. Times are appended, so a repeated --cut-at adds to the
        // earlier list: "754,12:34" gives 754 and 754.
        for (const QString& part : value.split(u',')) {
            const auto seconds = parseTimeText(part);
            if (!seconds || *seconds < 0)
                return error(QStringLiteral("times on the timeline such as 754, 12:34 or "
                                            "1:02:03.5, separated by commas"));
            options.cutAtSeconds.append(*seconds);
        }
    } else if (name == u"cuts") {
        const QString where = value.trimmed().toLower();
        if (where != u"pauses" && where != u"chapters")
            return error(QStringLiteral("one of: pauses, chapters"));
        // --cuts pauses sets the flag back to false, so the last --cuts wins.
        options.cutAtChapters = where == u"chapters";
    }
    return std::nullopt;
}

// For --span and --split the last one sets separatePerFile. parseArguments reports the pair as a
// conflict separately.
void applyFlag(CliOptions& options, const QString& name) {
    if (name == u"span")
        options.separatePerFile = false;
    else if (name == u"split")
        options.separatePerFile = true;
    else if (name == u"plan")
        options.planOnly = true;
    else if (name == u"json")
        options.json = true;
    else if (name == u"verbose")
        options.verbose = true;
    else if (name == u"help")
        options.help = true;
    else if (name == u"version")
        options.version = true;
}

} // namespace

// A plain number is tried first, so "600" gives 600. A negative plain number also passes here;
// callers check the range.
std::optional<double> parseDurationText(const QString& text) {
    const QString trimmed = text.trimmed().toLower();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool plain = false;
    const double seconds = trimmed.toDouble(&plain);
    if (plain)
        return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
    // One or more "<number><unit>" parts, each unit at most once, largest first.
    static const QRegularExpression whole(QStringLiteral(
        R"(^(?:(\d+(?:\.\d+)?)\s*h)?\s*(?:(\d+(?:\.\d+)?)\s*m)?\s*(?:(\d+(?:\.\d+)?)\s*s)?$)"));
    const QRegularExpressionMatch match = whole.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    double total = 0;
    bool any = false;
    const double factors[] = {3600, 60, 1};
    // Groups 1 to 3 are hours, minutes and seconds, weighted by the matching factor. Empty groups
    // are skipped, and `any` records whether one part was read.
    for (int group = 1; group <= 3; ++group) {
        if (match.captured(group).isEmpty())
            continue;
        total += match.captured(group).toDouble() * factors[group - 1];
        any = true;
    }
    return any ? std::optional<double>(total) : std::nullopt;
}

ParseResult parseArguments(const QStringList& arguments) {
    CliOptions options;
    bool sawSpan = false;
    bool sawSplit = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Non-option arguments, a lone "-", and every argument after "--" are files, kept in the
        // given order.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            options.files.append(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        QString name;
        std::optional<QString> inlineValue;
        // Only -h and -o exist as short options; any other single-dash argument, such as "-v", is
        // unknown.
        if (argument == u"-h") {
            name = QStringLiteral("help");
        } else if (argument == u"-o") {
            name = QStringLiteral("output");
        } else if (argument.startsWith(QStringLiteral("--"))) {
            // Splits at the first '=', so "--title=a=b" gives the title "a=b", and "--title="
            // gives an empty value rather than taking the next argument.
            name = argument.mid(2);
            const qsizetype equals = name.indexOf(u'=');
            if (equals >= 0) {
                inlineValue = name.mid(equals + 1);
                name = name.left(equals);
            }
        } else {
            return UsageError{QStringLiteral("unknown option '%1' (see --help)").arg(argument)};
        }

        // Without "=", the next argument is the value even if it starts with '-': "--title --plan"
        // sets the title to "--plan".
        if (valueOptions().contains(name)) {
            QString value;
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return UsageError{QStringLiteral("--%1 needs a value (see --help)").arg(name)};
            }
            if (auto error = applyValue(options, name, value))
                return *error;
        } else if (flagOptions().contains(name)) {
            if (inlineValue)
                return UsageError{QStringLiteral("--%1 takes no value").arg(name)};
            // Tracked apart from the options, because applyFlag lets the later flag overwrite the
            // earlier one and would hide the conflict.
            sawSpan = sawSpan || name == u"span";
            sawSplit = sawSplit || name == u"split";
            applyFlag(options, name);
        } else {
            return UsageError{QStringLiteral("unknown option '%1' (see --help)").arg(argument)};
        }
    }
    // With --help or --version, the conflicts and the missing-file check are skipped, so "--help"
    // alone succeeds. Errors found during the loop have already been returned.
    if (options.help || options.version)
        return options;
    if (sawSpan && sawSplit)
        return UsageError{QStringLiteral("--span and --split exclude each other")};
    if (options.cutAtChapters && !options.cutAtSeconds.isEmpty())
        return UsageError{QStringLiteral("--cut-at and --cuts chapters exclude each other")};
    if (options.files.isEmpty())
        return UsageError{QStringLiteral("no input files (see --help)")};
    // Stops at the first file without a supported extension and lists every extension in the
    // table's order.
    for (const QString& file : options.files) {
        if (!ui::audioFormatOfPath(file)) {
            QStringList extensions;
            for (const auto& entry : ui::audioExtensionTable())
                extensions.append(entry.extension);
            return UsageError{QStringLiteral("'%1' is not a supported audio file; supported "
                                             "extensions: %2")
                                  .arg(file, extensions.join(QStringLiteral(", ")))};
        }
    }
    return options;
}

// Text without a colon goes to parseDurationText, so "12m34s" works too.
std::optional<double> parseTimeText(const QString& text) {
    const QStringList fields = text.trimmed().split(u':');
    if (fields.size() == 1)
        return parseDurationText(text);
    if (fields.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        bool ok = false;
        const double value = fields[i].toDouble(&ok);
        const bool last = i == fields.size() - 1;
        // After the first field each value must be below 60, and only the last may have a
        // fraction. The first field has no upper bound, so "90:00" gives 5400.
        if (!ok || !std::isfinite(value) || value < 0 || (i > 0 && value >= 60) ||
            (!last && value != std::floor(value)))
            return std::nullopt;
        // Horner-style: "1:02:03.5" gives (1*60 + 2)*60 + 3.5 = 3723.5.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

std::optional<QString> notUtf8(const QByteArray& bytes) {
    // A strict whole-buffer decode is tried first; valid input returns nothing and skips the byte
    // walk.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(bytes);
    if (!strict.hasError())
        return std::nullopt;
    // Byte by byte: keep whole characters, escape the rest.
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        // The sequence length follows from the lead byte. A continuation byte (0x80 to 0xBF) gives
        // 0 and is escaped.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        // The candidate sequence is decoded alone. A truncated or malformed sequence falls
        // through, and only its lead byte is escaped.
        if (length > 0 && i + length <= bytes.size()) {
            QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString character = one.decode(bytes.mid(i, length));
            if (!one.hasError()) {
                shown += character;
                i += length;
                continue;
            }
        }
        // Two lowercase hex digits, so byte 0x80 shows as "\x80". The next byte is then examined
        // on its own.
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QChar(u'0'));
        ++i;
    }
    return shown;
}

QString helpText() {
    QString presets;
    // One block per visible format: its id with the fallback preset, then each preset padded to 13
    // characters and followed by its label.
    for (const QString& formatId : ui::visibleExportFormatIds()) {
        const ui::ExportFormat& format = ui::exportFormat(formatId);
        presets += QStringLiteral("                            %1 (default %2):\n")
                       .arg(formatId, format.fallbackPreset);
        for (const QString& preset : format.presets)
            presets += QStringLiteral("                              %1  %2\n")
                           .arg(preset.leftJustified(13), ui::encodingPresetLabel(preset));
    }
    QString text = QStringLiteral(R"HELP(Usage: tessaly-cli [options] FILE...

Cuts long spoken-word recordings into numbered tracks. The files form one
timeline in the given order. Tessaly measures them, finds their pauses with
FFmpeg, places track boundaries inside pauses so that every track but the
last reaches the target length, and writes one file per track and a
playlist ("Title.m3u8") into a new folder named after the title, or with
--format m4b one audiobook file with a chapter per track.

Options (defaults as in the window):
  --title TEXT            Title of the tracks and name of the output folder
                          (default: derived from the first file's name).
  --target LENGTH         Target track length: seconds (600) or a form like
                          45m, 1h30m, 90s; at least 10 s (default 10m).
  --threshold DB          Pause level in dB, -60 to -10 (default -35).
  --min-silence SECONDS   Shortest pause, 0.1 to 5 s (default 0.5).
  --split                 Plan each file separately (default).
  --span                  Plan across file boundaries as one timeline.
  --number-position POS   Track number before or after the title:
                          before (default), after.
  --format FORMAT         Output format: mp3, wav, flac, opus, or m4b (the
                          whole book in one AAC file with chapters)
                          (default: derived from the first file).
  --preset ID             Encoding preset of the format (default: derived
                          from the first file, else the format's default):
%PRESETS%                          keep_source ("Same as source") only when every
                          file has the output format.
  -o, --output DIR        Parent folder; the title folder inside it gets the
                          next free name ("Title", "Title (1)", ...)
                          (default: the first file's folder).
  --ffmpeg-path PATH      Run this FFmpeg (through a wrapper script in the
                          cache folder) instead of the bundled one.
  --cut-at TIME[,TIME...] Force a cut at the detected pause nearest to each
                          time of the timeline (754, 12:34, 1:02:03.5 or
                          12m34s; may be repeated). The tracks before a forced
                          cut still reach the target where there is room; the
                          tracks after it are planned from it as usual. With
                          --split a time snaps to a pause of its own file.
  --jobs N                Run up to N FFmpeg processes at once: analyses
                          (a long file is analysed in N pieces) and the
                          tracks of an export; a whole number of at
                          least 1 (default: one per core, %CORES% here).
  --cuts WHERE            Where tracks are cut: pauses (default; at pauses
                          near the target length) or chapters (every
                          chapter mark of the files becomes a track named
                          after the chapter; an error when no file has
                          chapters).
  --plan                  Analyse and print the plan; write nothing.
  --json                  Print one JSON document (files, tracks and the
                          export) on standard output.
  --verbose               When FFmpeg fails, print its full output (on
                          standard error) besides the short reason.
  -h, --help              Show this text.
  --version               Show the version.

Progress goes to standard error (a bar on a terminal, plain lines
otherwise), as do warnings and errors.

Exit status: 0 success, 1 failed analysis or export, 2 bad usage,
130 interrupted (Ctrl+C; tracks already written are kept).

Example:
  tessaly-cli --target 20m --format opus --preset opus_96 -o ~/Books book.mp3
)HELP");
    // Placeholders are replaced after the raw text is built. %PRESETS% sits at the start of a
    // line, and its lines carry their own indentation.
    return text.replace(QStringLiteral("%PRESETS%"), presets)
        .replace(QStringLiteral("%CORES%"), QString::number(ui::defaultParallelJobs()));
}

} // namespace tessaly::cli
