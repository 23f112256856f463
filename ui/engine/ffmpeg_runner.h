#pragma once

#include "ui/engine/deferred.h"
#include "ui/engine/process_types.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

// The only place in the UI layer that starts a process. It runs the FFmpeg
// beside the application ("binaries/ffmpeg") or, when the backend reports an
// override, the wrapper script ("external/ffmpeg"); nothing else can be run.
class FfmpegRunner : public QObject {
    Q_OBJECT
public:
    // The bridge answers get_external_binary_overrides, asked once.
    explicit FfmpegRunner(CommandBridge& bridge, QObject* parent = nullptr);
    ~FfmpegRunner() override;

    // The runner of the running application, on CommandBridge::current()
    // (without a bridge there is no override to ask for).
    static FfmpegRunner& shared();

    // Runs FFmpeg with "-nostdin" in front (unless present). A non-zero exit
    // is returned, not thrown. Fails with "ffmpeg command aborted before
    // start." when the signal is already set, or with the system's text when
    // the process cannot be started.
    QCoro::Task<ProcessResult> run(QStringList args, ExecutionOptions options = {});
    // As run, but fails with exitMessage() unless the exit code is 0.
    QCoro::Task<ProcessResult> runExpectingSuccess(QStringList args, ExecutionOptions options = {});

    // Called with the arguments and FFmpeg's whole output whenever a run ends
    // with a non-zero code or a signal (the command-line tool's --verbose);
    // an empty function turns it off.
    using FailureOutputHandler =
        std::function<void(const QStringList& arguments, const QString& output)>;
    static void setFailureOutputHandler(FailureOutputHandler handler);

    // "internal", "external", or "unusable" when the start-up check found the
    // override unusable (a run then fails with that finding).
    QCoro::Task<QString> ffmpegSource();
    // The program a run starts: the bundled FFmpeg or the wrapper script.
    QCoro::Task<QString> executablePath();

    // "ffmpeg failed with code {code}:\n{reason}" or the no-details form. The
    // reason is short: "file is empty", "no audio stream", else the last
    // meaningful lines FFmpeg wrote (the whole output is in the job's log).
    static QString exitMessage(const ProcessResult& result);
    // FFmpeg's output without banner, build configuration, stream listings
    // and progress: its last `maxLines` meaningful lines.
    static QString condensedOutput(const QString& output, int maxLines = 3);
    // "-f" "ogg" "-i" path for an Opus path (any letter case), else "-i" path.
    static QStringList inputArguments(const QString& path);
    static QStringList withNoStdin(QStringList args);
    // "The FFmpeg given with --ffmpeg-path cannot be used: {path}: {reason}".
    static QString unusableOverrideMessage(const QString& path, const QString& reason);

private:
    QCoro::Task<std::optional<QString>> overridePath();

    CommandBridge& m_bridge;
    bool m_queryStarted = false;
    Deferred<std::optional<QString>> m_overrideAnswer;
    std::optional<QString> m_unusable;
};

} // namespace tessaly::ui
