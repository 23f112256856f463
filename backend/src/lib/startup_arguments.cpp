/*
 * Turns the program's arguments into a StartupArguments value in one left-to-right pass. Each
 * argument is classified as a file, the "--" marker, help, version, the FFmpeg path option with
 * its value, or an unknown option. The help and version texts are fixed strings for the caller to
 * print.
 */
#include "backend/src/lib/startup_arguments.h"

#include <QDir>

namespace tessaly::backend {

StartupArguments parse_startup_arguments(const QStringList& arguments,
                                         const QString& workingDirectory) {
    StartupArguments result;
    const QDir base(workingDirectory);
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An argument is a file once "--" has been seen, when it does not start with "-", or when
        // it is exactly "-". For example, "-" in /home/u becomes "/home/u/-". Empty arguments are
        // dropped instead of becoming the working directory.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!arg.isEmpty())
                result.files << QDir::cleanPath(base.absoluteFilePath(arg));
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            result.action = StartupArguments::Action::Help;
        } else if (arg == QLatin1String("--version")) {
            // Help always outranks Version, whatever their order: both "--version --help" and
            // "--help --version" give Help.
            if (result.action != StartupArguments::Action::Help)
                result.action = StartupArguments::Action::Version;
        } else if (arg == QLatin1String("--ffmpeg-path")) {
            // Its value belongs to the option (taken as the override takes it).
            const QString next = i + 1 < arguments.size() ? arguments[i + 1].trimmed() : QString();
            // The value is consumed only when one exists, is not blank after trimming, and does
            // not start with "--". So "--ffmpeg-path --help" still reads --help as an option.
            if (!next.isEmpty() && !next.startsWith(QLatin1String("--")))
                ++i;
        } else {
            // Any other argument starting with "-" is recorded as written. A value following it is
            // read on the next pass as a separate argument.
            result.unknownOptions << arg;
        }
    }
    return result;
}

QString startup_help_text() {
    return QStringLiteral(
        "Usage: tessaly [options] [FILE...]\n"
        "\n"
        "Splits long spoken-word recordings, above all audiobooks, into numbered\n"
        "tracks at their pauses. The given files are imported in the given order,\n"
        "as if they had been dropped onto the window; unsupported ones are\n"
        "reported and left out.\n"
        "\n"
        "Options:\n"
        "  --ffmpeg-path PATH   Run this FFmpeg (through a wrapper script in the\n"
        "                       cache folder) instead of the bundled one.\n"
        "  -h, --help           Show this text and exit.\n"
        "  --version            Show the version and exit.\n"
        "  --                   Treat every following argument as a file.\n"
        "\n"
        "Qt's own options (for example -platform, -style) are accepted too.\n"
        "tessaly-cli does the same work without a window; see tessaly-cli --help.\n");
}

QString startup_version_text() {
    // TESSALY_VERSION must expand to a string literal, because it is joined to the surrounding
    // literals at compile time.
    return QStringLiteral("tessaly " TESSALY_VERSION "\n");
}

} // namespace tessaly::backend
