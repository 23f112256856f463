#pragma once

#include "ui/planning/track_planner.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace tessaly::cli {

// What the command line asks for. Unset values keep the window's defaults or
// are derived from the first file, as on a first import.
struct CliOptions {
    QStringList files;
    std::optional<QString> title;
    std::optional<double> targetSeconds;
    std::optional<double> thresholdDb;
    std::optional<double> minSilenceSeconds;
    std::optional<bool> separatePerFile; // --split (true) / --span (false)
    std::optional<ui::TrackNumberPosition> numberPosition;
    std::optional<QString> format;
    std::optional<QString> preset;
    std::optional<QString> outputFolder;
    std::optional<QString> ffmpegPath;
    std::optional<int> jobs; // FFmpeg runs at once (default: one per core)
    QList<double> cutAtSeconds; // timeline seconds, in the order given
    bool cutAtChapters = false; // --cuts chapters (default pauses)
    bool planOnly = false;
    bool json = false;
    bool verbose = false; // FFmpeg's whole output for a failed run
    bool help = false;
    bool version = false;
};

// A usage error: the text names the option and what it accepts.
struct UsageError {
    QString message;
};

using ParseResult = std::variant<CliOptions, UsageError>;

// Reads the arguments after the program name. Accepts "--name value" and
// "--name=value"; "--" ends the options.
ParseResult parseArguments(const QStringList& arguments);

// "600", "90s", "10m", "1h30m", "1.5h", "1h 5m 3s": seconds, or none when the
// text is not such a duration.
std::optional<double> parseDurationText(const QString& text);

// "754", "12:34", "1:02:03.5", "12m34s": timeline seconds, or none.
std::optional<double> parseTimeText(const QString& text);

// When the bytes are not valid UTF-8, the text with every byte that is not
// part of a valid character written as \xNN; else nothing.
std::optional<QString> notUtf8(const QByteArray& bytes);

// The complete text of --help.
QString helpText();

} // namespace tessaly::cli
