// Jointra's one window: a table of recordings, checked as they are added and merged in table order into
// one file by the file-edit library on the merge thread, with per-row progress pictures, stop and a
// message at the end.
#pragma once

#include "CustomDialog.h"
#include "MergeList.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;
class CSkinButton;
class StretchSkinButton;
class TextLabel;
class CClipwrightHandle;
class CClipwrightProThread;

namespace Jointra {
class SkinMergeButton;
class QMergeLineEditEx;
} // namespace Jointra

// The record of one table row, kept as the Qt::UserRole data of its File Name item.
struct JOINTRA_INFO {
    bool bValid;          // the playback library opened the file when it was added
    quint32 nFileTime;    // length in seconds; 0 when not valid
    quint64 nFileSize;    // size in bytes
    char szFilePath[512]; // the path as the libraries take it, NUL-terminated
    QLabel* pStatusLabel; // the row's status picture (owned by the row's cell widget)
    int nRow;             // the row at the last rebuild of the merge list
};
Q_DECLARE_METATYPE(JOINTRA_INFO)

class CJointraDlg : public CustomDialog {
    Q_OBJECT
public:
    // The most rows a merge may take.
    static constexpr int kMaxMergeRows = CMergeList::kMaxRows;
    // The largest merged file, in bytes.
    static constexpr quint64 kMaxMergeBytes = CMergeList::kMaxBytes;

    explicit CJointraDlg(QWidget* parent = nullptr);
    ~CJointraDlg() override;

    // Language (ELanguageType) when bLangValid and positive, else GlobalConfig.xml, else the system's.
    // A table that cannot be loaded leaves the built-in texts. False when the window cannot be built.
    bool Init(bool bLangValid, int nLanguage);

    // Probes each path not yet listed and appends a row for it, then rebuilds the merge list.
    void AddFiles(const QStringList& lstFiles);

    // "1023 B", "1.00 KB", "1.50 MB", "5.00 GB".
    static QString FormatFileSize(qint64 nSize);

    int Language() const { return m_nLanguage; }
    QTableWidget* Table() const { return m_pTableFiles; }
    bool IsMerging() const { return m_bMerging; }
    int MergeCount() const { return m_nMergeCount; }
    quint64 TotalSize() const { return m_nTotalSize; }
    CClipwrightProThread* Thread() const { return m_pThread; }
    QString HintText() const;
    // The extension of the container the merge is written in: the first file of the merge list's own
    // (the library keeps it); empty while the list is empty.
    QString OutputExtension() const { return m_strOutputExt; }
    // The save dialog's filter: the files of that container, or every file while the list is empty.
    QString SaveFileFilter() const;

public Q_SLOTS:
    void OnBtnAddFileClicked();
    void OnBtnImportListClicked();
    void OnBtnDelFileClicked();
    void OnBtnUpClicked();
    void OnBtnDownClicked();
    void OnBtnDirSelectClicked();
    void OnBtnDirOpenClicked();
    void OnBtnMergeClicked();
    void OnProThreadFinished(bool bState);
    bool IsSelectOneItem();
    bool On_Exit() override;

protected:
    // The message boxes of the tool (title "Hint"): information, or a question that goes on when the
    // result is not 0.
    virtual int ShowMessage(const QString& strText, bool bQuestion);
    // The file-edit library's handle object (made on first use).
    virtual CClipwrightHandle* Handle();

    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bool ReadGlobalConfig();
    bool InitForm();
    bool InitStyles();
    void ReleaseUI();

    void RemoveRow(int nRow);
    void RebuildMergeList();
    bool StartMerge();
    void StopMerge();
    void SetControlsEnabled(bool bEnable);
    void ResetStatusIcons();
    bool HasEnoughSpace(const QString& strSavePath);
    QTableWidgetItem* NewTextItem(const QString& strText);

    // Asks, shows and waits: a running merge is stopped and its thread joined.
    void StopAndWait();
    // Stops the thread's merge through the handle it runs on (no virtual call: the destructor uses it)
    // and waits for the thread to end.
    static void StopThread(CClipwrightProThread* pThread);
    void SetStartText(bool bStart);
    // Names the output's container on the format line, from the first file of the merge list.
    void UpdateOutputFormat(const QByteArray& firstPath);
    void ShowKeyMessage(const char* pszKey, const QString& strDefault);

    QWidget* m_pTopWidget = nullptr;
    QWidget* m_pBottomWidget = nullptr;
    Jointra::SkinMergeButton* m_pBtnAdd = nullptr;
    CSkinButton* m_pBtnImport = nullptr;
    CSkinButton* m_pBtnDel = nullptr;
    CSkinButton* m_pBtnUp = nullptr;
    CSkinButton* m_pBtnDown = nullptr;
    QTableWidget* m_pTableFiles = nullptr;
    TextLabel* m_pLabelOutput = nullptr;
    TextLabel* m_pLabelFormat = nullptr;
    TextLabel* m_pLabelSavePath = nullptr;
    Jointra::QMergeLineEditEx* m_pEditSavePath = nullptr;
    StretchSkinButton* m_pBtnBrowse = nullptr;
    CSkinButton* m_pBtnOpenDir = nullptr;
    CSkinButton* m_pBtnStart = nullptr;

    QVBoxLayout* m_pLayoutContent = nullptr;
    QVBoxLayout* m_pLayoutTop = nullptr;
    QHBoxLayout* m_pLayoutButtons = nullptr;
    QVBoxLayout* m_pLayoutOutput = nullptr;
    QHBoxLayout* m_pLayoutFormat = nullptr;
    QHBoxLayout* m_pLayoutSavePath = nullptr;
    QHBoxLayout* m_pLayoutBottom = nullptr;

    QList<QTableWidgetItem*> m_lstItemPool;
    QList<QTableWidgetItem*> m_lstMergeItems;
    QList<QLabel*> m_lstMergeIcons;
    CClipwrightProThread* m_pThread = nullptr;

    // The rules of the merge list; the fields below mirror its last rebuild.
    CMergeList m_mergeList;
    bool m_bHasInvalidFile = false;
    // Bytes of the files in the merge list.
    quint64 m_nTotalSize = 0;
    bool m_bMerging = false;
    bool m_bStopped = false;

    TextLabel* m_pLabelHint = nullptr;
    QHBoxLayout* m_pLayoutHint = nullptr;
    int m_nLanguage = 2;
    int m_nTimerId = 0;

    QStringList m_lstAddedFiles;
    int m_nMergeCount = 0;
    QString m_strSavePath;
    QString m_strOpenFolder;
    QString m_strSaveFolder;
    QByteArray m_strOutputExtSource; // the file m_strOutputExt was asked for
    QString m_strOutputExt;          // see OutputExtension
    bool m_bExiting = false;
};
