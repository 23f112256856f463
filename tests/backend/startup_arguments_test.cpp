/*
 * Checks parse_startup_arguments against a table of command lines, with /home/ann as the base for
 * relative names. Each case gives the expected action, the files as absolute paths in the order
 * given, and the unknown options that were collected.
 */
#include "backend/src/lib/startup_arguments.h"

#include <gtest/gtest.h>

using namespace tessaly::backend;
using Action = StartupArguments::Action;

namespace {

// One command line and what parsing it must give: the action, the file list and the unknown
// options, each in order.
struct StartupCase {
    const char* name;
    QStringList args;
    Action action;
    QStringList files;
    QStringList unknown;
};

class StartupArgs : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupArgs, ReadsActionFilesAndUnknownOptions) {
    const auto& c = GetParam();
    // The second argument is the folder that relative names are resolved against.
    const StartupArguments parsed = parse_startup_arguments(c.args, QStringLiteral("/home/ann"));
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.unknownOptions, c.unknown);
}

// ../c d.opus climbs from /home/ann to /home/c d.opus, keeping the space, and ./ is dropped. -h
// after --version still gives Help, and the file before it is kept. --ffmpeg-path takes
// /opt/ffmpeg as its value, but does not take a following option. After --, even arguments that
// start with a dash are files, and unknown options are collected rather than treated as files.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, StartupArgs,
    ::testing::Values(StartupCase{"nothing", {}, Action::Run, {}, {}},
                      StartupCase{
                          "files_keep_order_and_become_absolute",
                          {"b.mp3", "/x/a.mp3", "../c d.opus", "./notes.txt"},
                          Action::Run,
                          {"/home/ann/b.mp3", "/x/a.mp3", "/home/c d.opus", "/home/ann/notes.txt"},
                          {}},
                      StartupCase{"help_wins_anywhere",
                                  {"a.mp3", "--version", "-h"},
                                  Action::Help,
                                  {"/home/ann/a.mp3"},
                                  {}},
                      StartupCase{"version", {"--version"}, Action::Version, {}, {}},
                      StartupCase{"ffmpeg_path_value_is_no_file",
                                  {"--ffmpeg-path", "/opt/ffmpeg", "a.mp3"},
                                  Action::Run,
                                  {"/home/ann/a.mp3"},
                                  {}},
                      StartupCase{"ffmpeg_path_without_value_keeps_next_option",
                                  {"--ffmpeg-path", "--help"},
                                  Action::Help,
                                  {},
                                  {}},
                      StartupCase{"double_dash_ends_options",
                                  {"--", "--help", "-x.mp3"},
                                  Action::Run,
                                  {"/home/ann/--help", "/home/ann/-x.mp3"},
                                  {}},
                      StartupCase{"unknown_options_are_collected",
                                  {"--bogus", "a.mp3", "-q"},
                                  Action::Run,
                                  {"/home/ann/a.mp3"},
                                  {"--bogus", "-q"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
