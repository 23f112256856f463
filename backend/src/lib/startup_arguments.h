#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::backend {

// What `tessaly` was asked to do on its command line.
struct StartupArguments {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // Files to import at start, absolute, in the given order.
    QStringList files;
    // Options Tessaly does not know (warned about, then ignored).
    QStringList unknownOptions;
};

// Reads the arguments after the program path. "--help"/"-h" and "--version"
// win over everything before "--"; "--ffmpeg-path PATH" is skipped (the
// override reads it); anything after "--" is a file. Relative files are made
// absolute against `workingDirectory`.
StartupArguments parse_startup_arguments(const QStringList& arguments,
                                         const QString& workingDirectory);

// The text of `tessaly --help`.
QString startup_help_text();

// The line of `tessaly --version`.
QString startup_version_text();

} // namespace tessaly::backend
