// What the test suites share whatever they test: waiting for a condition, and the programs that
// write fixtures at test time (the ffmpeg command and our own recording tool).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Runs the event loop until cond holds; false when it still does not after nTimeoutMs. For conditions
// that library threads make true (no signal to wait for). The limit only catches a hang: it is far
// above what a busy two-core machine under a sanitizer takes.
bool waitFor(const std::function<bool()>& cond, int nTimeoutMs = 60000);

// Runs /usr/bin/ffmpeg quietly with args (no prompts, output overwritten); true when it exits
// cleanly. Its standard output lands in pOut; what it complains about is logged.
bool RunFfmpeg(const QStringList& args, QByteArray* pOut = nullptr, const QString& strStdoutFile = QString());

// The recording tool (tools/mkrecording) beside the programs under test.
QString RecordingToolPath();

// Writes strPath with the recording tool and the given options; false, with the tool's complaint
// in pstrError (else logged), when it fails.
bool MakeWithTool(const QString& strPath, const QStringList& options, QString* pstrError = nullptr);

// The language Qt's own dialogs and menus speak now, as the programs number languages: 1 when the
// Simplified Chinese catalogue a program installs translates them, else 2.
int QtOwnTextsLanguage();
