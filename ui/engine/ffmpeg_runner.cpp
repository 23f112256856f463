/*
 * Works out which FFmpeg program to start, runs it, and turns failed runs into short messages. The
 * first call to overridePath asks the bridge once for an override path and a possible problem, and
 * stores that problem in m_unusable. It then settles m_overrideAnswer, and every later or
 * concurrent caller awaits that same Deferred. executablePath and ffmpegSource are derived from
 * that answer. run waits for it, refuses to start when the override is unusable, marks empty
 * inputs and passes failing output to a handler shared by all runners; runExpectingSuccess and
 * exitMessage turn a non-zero exit into text built by condensedOutput.
 */
#include "ui/engine/ffmpeg_runner.h"

#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/engine/process_run.h"
#include "ui/i18n/message_catalogue.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace tessaly::ui {

namespace {
// A function-local static, so every runner shares one handler and it exists before the first call
// to set or read it.
FfmpegRunner::FailureOutputHandler& failureOutputHandler() {
    static FfmpegRunner::FailureOutputHandler handler;
    return handler;
}
} // namespace

void FfmpegRunner::setFailureOutputHandler(FailureOutputHandler handler) {
    failureOutputHandler() = std::move(handler);
}

FfmpegRunner::FfmpegRunner(CommandBridge& bridge, QObject* parent)
    : QObject(parent), m_bridge(bridge) {}

FfmpegRunner::~FfmpegRunner() = default;

// Built on the first call only. When CommandBridge::current() is null, a bridge is created and
// kept in `fallback`; neither it nor the runner is ever deleted.
FfmpegRunner& FfmpegRunner::shared() {
    static CommandBridge* fallback = nullptr;
    static FfmpegRunner* runner = [] {
        CommandBridge* bridge = CommandBridge::current();
        if (!bridge)
            bridge = fallback = new CommandBridge();
        return new FfmpegRunner(*bridge);
    }();
    return *runner;
}

QCoro::Task<std::optional<QString>> FfmpegRunner::overridePath() {
    // The flag is set before the first co_await. A second call that arrives while the query is
    // pending therefore skips the query and waits on the Deferred instead of asking the bridge
    // again.
    if (!m_queryStarted) {
        m_queryStarted = true;
        std::optional<QString> path;
        try {
            QCoro::Task<QJsonValue> reply =
                m_bridge.invoke(QStringLiteral("get_external_binary_overrides"), QJsonObject());
            const QJsonValue answer = co_await reply;
            const QJsonValue ffmpegPath = answer.toObject().value(QStringLiteral("ffmpegPath"));
            if (ffmpegPath.isString() && !ffmpegPath.toString().trimmed().isEmpty())
                path = ffmpegPath.toString();
            // A problem counts only together with a non-blank path. For example, an ffmpegPath of
            // " " gives no override, so any ffmpegProblem is ignored.
            const QJsonValue problem = answer.toObject().value(QStringLiteral("ffmpegProblem"));
            if (path && problem.isString())
                m_unusable = unusableOverrideMessage(*path, problem.toString());
        } catch (...) {
            // A failed query counts as no override.
        }
        m_overrideAnswer.resolve(path);
    }
    // The copy shares the state of m_overrideAnswer. The Awaiter needs the Deferred to be a named
    // local of this frame, and an already settled answer returns without suspending.
    Deferred<std::optional<QString>> answer = m_overrideAnswer;
    std::optional<QString> path = co_await answer;
    co_return path;
}

QCoro::Task<QString> FfmpegRunner::executablePath() {
    QCoro::Task<std::optional<QString>> query = overridePath();
    const std::optional<QString> path = co_await query;
    // Any override, even an unusable one, selects the wrapper script; the override path itself is
    // never started directly.
    co_return path ? app_paths::externalFfmpegWrapperPath() : app_paths::bundledFfmpegPath();
}

QCoro::Task<QString> FfmpegRunner::ffmpegSource() {
    QCoro::Task<std::optional<QString>> query = overridePath();
    const std::optional<QString> path = co_await query;
    if (!path)
        co_return QStringLiteral("internal");
    // "unusable" needs both an override and the problem recorded by overridePath.
    co_return m_unusable ? QStringLiteral("unusable") : QStringLiteral("external");
}

QString FfmpegRunner::unusableOverrideMessage(const QString& path, const QString& reason) {
    return translate(QStringLiteral("ffmpeg.overrideUnusable"),
                     {{QStringLiteral("path"), path}, {QStringLiteral("reason"), reason}});
}

QCoro::Task<ProcessResult> FfmpegRunner::run(QStringList args, ExecutionOptions options) {
    // "-nostdin" is added once here, and this same list is used for the "-i" scan and is passed to
    // the failure handler.
    const QStringList arguments = withNoStdin(std::move(args));
    QCoro::Task<QString> resolving = executablePath();
    const QString program = co_await resolving;
    // Found unusable at start: say so rather than pass on its output.
    if (m_unusable)
        throw Failure(*m_unusable);
    // An empty program means app_paths gave no wrapper. The message names the override path, or an
    // empty string when there is none.
    if (program.isEmpty()) {
        QCoro::Task<std::optional<QString>> query = overridePath();
        const std::optional<QString> path = co_await query;
        throw Failure(unusableOverrideMessage(path.value_or(QString()),
                                              QStringLiteral("no wrapper script was written")));
    }
    QCoro::Task<ProcessResult> running = runProcess(program, arguments, std::move(options));
    ProcessResult result = co_await running;
    // Only a non-zero exit is checked, and a missing code counts as 0. Each "-i" followed by a
    // value is tested; for ["-nostdin","-i","a.mp3"], a.mp3 is checked and a zero-byte regular
    // file sets emptyInput. A trailing "-i" with no value ends the loop.
    if (result.code.value_or(0) != 0) {
        for (qsizetype i = arguments.indexOf(QStringLiteral("-i"));
             i >= 0 && i + 1 < arguments.size();
             i = arguments.indexOf(QStringLiteral("-i"), i + 1)) {
            const QFileInfo input(arguments[i + 1]);
            if (input.isFile() && input.size() == 0)
                result.emptyInput = true;
        }
    }
    // The handler is called on a non-zero code or any signal, and only when one has been set.
    if ((result.code.value_or(0) != 0 || result.signal) && failureOutputHandler())
        failureOutputHandler()(arguments, result.combinedText());
    co_return result;
}

QCoro::Task<ProcessResult> FfmpegRunner::runExpectingSuccess(QStringList args,
                                                             ExecutionOptions options) {
    QCoro::Task<ProcessResult> running = run(std::move(args), std::move(options));
    ProcessResult result = co_await running;
    // This compares an optional, so a missing code also differs from 0. A run ended by a signal
    // alone therefore throws as well.
    if (result.code != 0)
        throw Failure(exitMessage(result));
    co_return result;
}

QString FfmpegRunner::exitMessage(const ProcessResult& result) {
    QVariantMap values;
    values.insert(QStringLiteral("sidecarName"), QStringLiteral("ffmpeg"));
    // The signal text is used only when there is no exit code; a run with both a signal and a code
    // takes the code branch below.
    if (result.signal && !result.code) {
        // Killed (a file-size limit, the out-of-memory killer, a user): say
        // so; its output, if any, follows.
        values.insert(QStringLiteral("signal"), *result.signal);
        values.insert(QStringLiteral("signalName"),
                      QString::fromLocal8Bit(::strsignal(*result.signal)));
        const QString stopped = translate(QStringLiteral("ffmpeg.stoppedBySignal"), values);
        const QString output = result.combinedText().trimmed();
        return output.isEmpty() ? stopped : stopped + u'\n' + output;
    }
    values.insert(QStringLiteral("code"),
                  result.code ? QString::number(*result.code) : QStringLiteral("unknown"));
    // An empty input wins over FFmpeg's output. When the condensed output is empty, the no-details
    // text is used, with code "unknown" if the code is missing.
    const QString details = result.emptyInput ? translate(QStringLiteral("ffmpeg.fileEmpty"))
                                              : condensedOutput(result.combinedText());
    if (details.isEmpty())
        return translate(QStringLiteral("ffmpeg.failedWithCodeNoDetails"), values);
    values.insert(QStringLiteral("details"), details);
    return translate(QStringLiteral("ffmpeg.failedWithCode"), values);
}

QString FfmpegRunner::condensedOutput(const QString& output, int maxLines) {
    static const QRegularExpression noStream(
        QStringLiteral("does not contain any stream|matches no streams"),
        QRegularExpression::CaseInsensitiveOption);
    // This is checked on the whole output before filtering, so a missing stream outranks every
    // other line.
    if (noStream.match(output).hasMatch())
        return translate(QStringLiteral("ffmpeg.noAudioStream"));
    // "[mp3 @ 0x55d6959518c0] ..." differs in every run; "[mp3] ..." reads the same.
    static const QRegularExpression address(QStringLiteral(" @ 0x[0-9a-fA-F]+\\]"));
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    static const QStringList chatter = {
        QStringLiteral("ffmpeg version"), QStringLiteral("Input #"),   QStringLiteral("Output #"),
        QStringLiteral("Stream mapping"), QStringLiteral("Press [q]"), QStringLiteral("size="),
        QStringLiteral("video:"),
    };
    QStringList lines;
    // For example, "  Stream #0:0: Audio" is skipped as indented, "size=  10kB ..." is dropped as
    // chatter, and other lines lose their " @ 0x…" address.
    for (const QString& line : output.split(lineBreak, Qt::SkipEmptyParts)) {
        // Indented lines are the banner's details, stream listings and metadata.
        if (line.front().isSpace())
            continue;
        const QString text = line.trimmed();
        const bool isChatter =
            std::any_of(chatter.cbegin(), chatter.cend(),
                        [&text](const QString& start) { return text.startsWith(start); });
        if (!text.isEmpty() && !isChatter)
            lines.append(QString(text).replace(address, QStringLiteral("]")));
    }
    // removeDuplicates keeps each line's first occurrence. From 5 remaining lines with maxLines 3,
    // the last three are joined. If nothing survives, the first non-empty raw line is used, and
    // empty output gives an empty string.
    lines.removeDuplicates();
    if (lines.isEmpty())
        return output.trimmed().split(lineBreak, Qt::SkipEmptyParts).value(0).trimmed();
    return lines.mid(std::max<qsizetype>(0, lines.size() - maxLines)).join(QLatin1Char('\n'));
}

QStringList FfmpegRunner::inputArguments(const QString& path) {
    // This is -1 when there is no separator, so the whole path is the name. Dots in directory
    // names therefore don't count: "a.b/track.OPUS" gives "opus".
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).trimmed().toLower();
    if (extension == QStringLiteral("opus"))
        return {QStringLiteral("-f"), QStringLiteral("ogg"), QStringLiteral("-i"), path};
    return {QStringLiteral("-i"), path};
}

QStringList FfmpegRunner::withNoStdin(QStringList args) {
    // Only an exact "-nostdin" entry counts; otherwise the flag is put first.
    if (!args.contains(QStringLiteral("-nostdin")))
        args.prepend(QStringLiteral("-nostdin"));
    return args;
}

} // namespace tessaly::ui
