// The output-container table the clip and merge tools share: a clip or a merge keeps its
// recordings' container, so each row names a container as the recording tool writes it, the
// extension of the file written, a name given in the save dialog or the field, and the name it is
// written under. Names without an extension, with the right one, with another one (also in capitals)
// and with a dot that is not an extension.
#pragma once

#include "ModalProbe.h"

#include <QFileDialog>
#include <QtTest>

#include <functional>

inline void AddOutputContainerColumns()
{
    QTest::addColumn<QString>("container"); // as the recording tool names it
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("typed");   // the name given in the save dialog and in the field
    QTest::addColumn<QString>("written"); // the name the result is written under
}

inline void AddOutputContainerRows()
{
    AddOutputContainerColumns();
    struct Row {
        const char* pszName;
        const char* pszContainer;
        const char* pszExtension;
        const char* pszTyped;
        const char* pszWritten;
    };
    static const Row kRows[] = {
        {"MP4", "mp4", "mp4", "out", "out.mp4"},
        {"MP4, its own extension", "mp4", "mp4", "out.mp4", "out.mp4"},
        {"Matroska", "mkv", "mkv", "out.mp4", "out.mkv"},
        {"transport stream", "ts", "ts", "out.mp4", "out.ts"},
        {"transport stream, no extension", "ts", "ts", "out", "out.ts"},
        {"program stream", "ps", "ps", "out.ts", "out.ps"},
        {"program stream, MP4 name", "ps", "ps", "out.mp4", "out.ps"},
        {"AVI", "avi", "avi", "day.1", "day.1.avi"},
        {"AVI, capital extension", "avi", "avi", "out.MP4", "out.avi"},
        {"own container", "own", "own", "out.mp4", "out.own"},
        {"own container, TS name", "own", "own", "out.ts", "out.own"},
        {"header and program stream", "header+ps", "ps", "out.mp4", "out.ps"},
        {"header and program stream, dotted name", "header+ps", "ps", "camera.front", "camera.front.ps"},
        {"header and transport stream", "header+ts", "ts", "out.ps", "out.ts"},
        {"header and own container", "header+own", "own", "out.mp4", "out.own"},
    };
    for (const Row& r : kRows)
        QTest::newRow(r.pszName) << QString::fromLatin1(r.pszContainer) << QString::fromLatin1(r.pszExtension)
                                 << QString::fromLatin1(r.pszTyped) << QString::fromLatin1(r.pszWritten);
}

// Runs open, which shows a file dialog, and answers that dialog: in strFolder, the name strTyped,
// accepted. *pFilters = the dialog's name filters. False when no file dialog came.
inline bool AnswerFileDialog(const QString& strFolder, const QString& strTyped, const std::function<void()>& open,
                             QStringList* pFilters)
{
    NextModal<QFileDialog> answer([&](QFileDialog* pFileDlg) {
        *pFilters = pFileDlg->nameFilters();
        AcceptFileDialog(pFileDlg, strFolder + QLatin1Char('/') + strTyped);
    });
    open();
    return answer.Seen();
}
