// tessaly-cli: analysis, planning and export without a window.
#include "app/cli/cli_console.h"
#include "app/cli/cli_interrupt.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_session.h"
#include "backend/src/binary_overrides.h"
#include "backend/src/commands.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "core/log.h"
#include "ui/engine/ffmpeg_runner.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void printTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessaly;
    // A closed pipe is an error of the write, noticed and handled as an
    // interruption, not a silent death in the middle of an export.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    app_paths::configureApplicationIdentity();

    // Names that are not UTF-8 cannot be carried through faithfully: refused
    // before any work rather than read or written under a changed name.
    for (int i = 1; i < argc; ++i) {
        if (const auto shown = cli::notUtf8(QByteArray(argv[i]))) {
            printTo(stderr, QStringLiteral("tessaly-cli: argument %1 is not valid UTF-8: '%2'; "
                                           "rename the file or folder\n")
                                .arg(i)
                                .arg(*shown));
            return cli::kExitUsage;
        }
    }

    const cli::ParseResult parsed = cli::parseArguments(app.arguments().mid(1));
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        printTo(stderr, QStringLiteral("tessaly-cli: %1\n").arg(error->message));
        return cli::kExitUsage;
    }
    const cli::CliOptions& options = std::get<cli::CliOptions>(parsed);
    if (options.help) {
        printTo(stdout, cli::helpText());
        return cli::kExitSuccess;
    }
    if (options.version) {
        printTo(stdout, QStringLiteral("tessaly-cli %1\n").arg(QStringLiteral(TESSALY_VERSION)));
        return cli::kExitSuccess;
    }

    cli::Console console(::isatty(STDERR_FILENO) == 1);
    console.installLogSink();
    if (options.verbose)
        ui::FfmpegRunner::setFailureOutputHandler(
            [&console](const QStringList& arguments, const QString& output) {
                console.ffmpegOutput(arguments, output);
            });

    // The same FFmpeg choice as the application: an override runs through a
    // wrapper script in the cache folder.
    QByteArrayList overrideArguments;
    if (options.ffmpegPath)
        overrideArguments << QByteArrayLiteral("--ffmpeg-path") << options.ffmpegPath->toUtf8();
    const backend::AppCliState state =
        backend::binary_overrides::parse_external_binary_overrides(overrideArguments);
    if (auto error = backend::binary_overrides::configure_external_binary_wrappers(
            app_paths::cacheDirectory(), state.ffmpegPath))
        logging::warn(QStringLiteral("Failed to configure external ffmpeg wrappers: ") + *error);
    if (state.ffmpegPath) {
        // Checked once here rather than blamed on every audio file.
        if (const auto reason =
                backend::binary_overrides::check_external_ffmpeg(*state.ffmpegPath)) {
            backend::binary_overrides::remove_external_binary_wrappers();
            printTo(stderr, QStringLiteral("tessaly-cli: --ffmpeg-path '%1' cannot be used: %2\n")
                                .arg(*state.ffmpegPath, *reason));
            return cli::kExitUsage;
        }
    }

    CommandBridge bridge;
    CommandBridge::setCurrent(&bridge);
    backend::register_backend_commands(bridge, state);

    int code = cli::kExitSuccess;
    {
        cli::CliSession session(options, bridge, console);
        cli::InterruptWatcher watcher([&session] { session.interrupt(); });
        cli::setOnOutputClosed([&session] { session.interrupt(); });
        code = session.run();
        cli::setOnOutputClosed({});
    }
    ui::FfmpegRunner::setFailureOutputHandler({});
    CommandBridge::setCurrent(nullptr);
    backend::binary_overrides::remove_external_binary_wrappers();
    return code;
}
