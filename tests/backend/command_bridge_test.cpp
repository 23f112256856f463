/*
 * Tests the command bridge, which turns a command name plus a JSON argument object into a handler
 * call. A shared bridge, built once with the backend's commands, checks that argument decoding
 * refuses bad input with exact error texts and that the file commands answer through it. A private
 * bridge with two test handlers shows that pool commands run on another thread and that a
 * handler's failure text reaches the caller as a thrown Failure.
 */
#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// The lambda runs once, on the first call, and the resulting bridge is shared by every test in
// this file, so the commands are registered with a default AppCliState only that one time.
CommandBridge& backendBridge() {
    static CommandBridge bridge = [] {
        CommandBridge b;
        backend::register_backend_commands(b, backend::AppCliState{});
        return b;
    }();
    return bridge;
}

// One refusal case. The name becomes the test's suffix, and expectedError must match the reply's
// error text exactly, backticks included.
struct DecodeCase {
    const char* name;
    const char* command;
    QJsonObject args;
    const char* expectedError;
};

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentDecoding, RefusesBeforeTheHandlerRuns) {
    const auto& c = GetParam();
    // invokeBlocking hands back the reply itself, so its error is read without a task runner.
    const auto reply = backendBridge().invokeBlocking(QLatin1String(c.command), c.args);
    ASSERT_TRUE(reply.error.has_value());
    EXPECT_EQ(reply.error->toStdString(), c.expectedError);
}

// The cases cover a missing key and a key under another spelling (file_contents is not taken for
// contents). They also cover a number or a null where a string is wanted, and a command nobody
// registered, whose text has no args part.
INSTANTIATE_TEST_SUITE_P(
    Bridge, ArgumentDecoding,
    ::testing::Values(DecodeCase{"missing",
                                 "ensure_dir",
                                 {},
                                 "invalid args `path` for command `ensure_dir`: command ensure_dir "
                                 "missing required key path"},
                      DecodeCase{"snake_case_key",
                                 "write_text_file",
                                 {{"path", "/tmp/x"}, {"file_contents", "x"}},
                                 "invalid args `contents` for command `write_text_file`: command "
                                 "write_text_file missing "
                                 "required key contents"},
                      DecodeCase{"wrong_type",
                                 "path_exists",
                                 {{"path", 3}},
                                 "invalid args `path` for command `path_exists`: invalid type: "
                                 "number, expected a string"},
                      DecodeCase{"null_value",
                                 "resolve_directory_path",
                                 {{"path", QJsonValue::Null}},
                                 "invalid args `path` for command `resolve_directory_path`: "
                                 "invalid type: null, expected "
                                 "a string"},
                      DecodeCase{
                          "unknown_command", "format_disk", {}, "command format_disk not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandBridge, InvokeRunsOffTheMainThreadAndThrowsTheErrorText) {
    CommandBridge bridge;
    QThread* handlerThread = nullptr;
    bridge.registerCommand(
        {QStringLiteral("probe"), {}, CommandThread::Pool, [&](const QJsonObject&) {
             handlerThread = QThread::currentThread();
             return CommandReply::ok(42);
         }});
    bridge.registerCommand(
        {QStringLiteral("broken"), {}, CommandThread::Pool, [](const QJsonObject&) {
             return CommandReply::fail(QStringLiteral("disk full"));
         }});

    // runTask drives the returned task to its end and yields the reply value, here 42. A failed
    // reply comes out as a Failure exception instead, as the next call shows.
    EXPECT_EQ(test::runTask(bridge.invoke(QStringLiteral("probe"), {})).toInt(), 42);
    EXPECT_NE(handlerThread, QThread::currentThread());
    try {
        test::runTask(bridge.invoke(QStringLiteral("broken"), {}));
        FAIL() << "expected a failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("disk full"));
    }
}

TEST(CommandBridge, FileCommandsAnswerThroughTheBridge) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("x/y"));
    // The order matters here: the .. lookup below needs x/y to exist, and resolve_directory_path
    // gives no value for missing paths.
    EXPECT_TRUE(
        test::runTask(backendBridge().invoke(QStringLiteral("ensure_dir"), {{"path", folder}}))
            .isNull());
    EXPECT_TRUE(
        test::runTask(backendBridge().invoke(QStringLiteral("path_exists"), {{"path", folder}}))
            .toBool());
    EXPECT_TRUE(
        test::runTask(backendBridge().invoke(QStringLiteral("resolve_directory_path"),
                                             {{"path", dir.filePath(QStringLiteral("x/y/.."))}}))
            .toString()
            .endsWith(QStringLiteral("/x")));
}

} // namespace
