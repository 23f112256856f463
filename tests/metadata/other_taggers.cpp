/*
 * Runs eyeD3 and Python's mutagen as child processes, so tests can make files tagged by other
 * programs and see what mutagen reads back. Every call goes through run(). It waits up to a minute
 * and throws std::runtime_error with the command line, Qt's error text and the tool's stderr on a
 * timeout, crash or nonzero exit. readWithMutagen passes the file path to an embedded script and
 * folds the JSON it prints into a MutagenView.
 */
#include "tests/metadata/other_taggers.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace tessaly::test {
namespace {

// Debian's own Python carries python3-mutagen; a python3 earlier on PATH
// (pyenv, a virtualenv) may not.
QString python() {
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    // An empty result when no python3 is found makes the process fail to start, so run() throws.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QByteArray run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + u' ' + args.join(u' ') + u": "_qs +
                                  process.errorString() + u'\n' +
                                  QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    }
    return process.readAllStandardOutput();
}

// Prints {"version", "values"}. For ID3 it gives "2.N" and one [key, values] pair per frame in
// stored order, with user frames keyed with their description and frames without text skipped.
// Other tags are walked as their stored key/value pairs, each upper-cased into its own pair, so
// repeated fields stay separate.
const char* const dumpScript = R"(
import json, sys, mutagen
from mutagen.id3 import ID3, TXXX, USLT, UrlFrame, WXXX
tags = mutagen.File(sys.argv[1]).tags
out = {"version": "", "values": []}
if isinstance(tags, ID3):
    out["version"] = "2.%d" % tags.version[1]
    for frame in tags.values():
        key = frame.FrameID
        if isinstance(frame, (TXXX, WXXX)):
            key += ":" + frame.desc
        if isinstance(frame, UrlFrame):
            values = [frame.url]
        elif isinstance(frame, USLT):
            values = [frame.text]
        elif hasattr(frame, "text"):
            values = [str(text) for text in frame.text]
        else:
            continue
        out["values"].append([key, values])
elif tags is not None:
    for key, value in list.__iter__(tags):
        out["values"].append([key.upper(), [value]])
print(json.dumps(out))
)";

} // namespace

void tagWithEyeD3(const QString& path, const QStringList& args) {
    run(QStringLiteral("eyeD3"), QStringList{QStringLiteral("--quiet")} + args + QStringList{path});
}

void tagWithMutagen(const QString& path, const QString& code) {
    // The prelude imports the frame classes the caller's code uses and binds path from argv[1],
    // the argument after the script.
    const QString script = QStringLiteral("import sys\nfrom mutagen.id3 import ID3, COMM, TCON, "
                                          "TPE1, TXXX, USLT, WXXX\npath = sys.argv[1]\n") +
                           code;
    run(python(), {QStringLiteral("-c"), script, path});
}

MutagenView readWithMutagen(const QString& path) {
    const QJsonObject json =
        QJsonDocument::fromJson(
            run(python(), {QStringLiteral("-c"), QLatin1String(dumpScript), path}))
            .object();
    MutagenView view{json.value(u"version").toString(), {}};
    for (const QJsonValue& pair : json.value(u"values").toArray()) {
        // operator[] creates or reuses the list for a key, so a key seen more than once collects
        // all its values in stored order.
        QStringList& values = view.values[pair[0].toString()];
        for (const QJsonValue& value : pair[1].toArray())
            values << value.toString();
    }
    return view;
}

} // namespace tessaly::test
