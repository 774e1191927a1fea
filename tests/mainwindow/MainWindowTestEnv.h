// What every main-window test starts from: a configuration folder and a user configuration home of
// its own (so no test reads or writes the real ones, nor another test's), and the English texts;
// and the small probes the main-window suites share.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "CLanguageParser.h"
#include "CPlayWnd.h"
#include "CPlaylist.h"
#include "CPlaylistItem.h"
#include "ConfigLocation.h"
#include "MessageBoxes.h"
#include "SkinforgeTypes.h"

class MainWindowTestEnv
{
public:
    // From a test's init().
    void Begin()
    {
        m_pConfigDir.reset(new QTemporaryDir);
        m_pUserDir.reset(new QTemporaryDir);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_pUserDir->path()));
        SetPlayerConfigFolder(m_pConfigDir->path());
        CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    }

    // From a test's cleanup(), after the windows of the test are gone.
    void End()
    {
        SetPlayerConfigFolder(QString());
        m_pConfigDir.reset();
        m_pUserDir.reset();
    }

    QString ConfigFolder() const { return m_pConfigDir ? m_pConfigDir->path() : QString(); }
    QString UserFolder() const { return m_pUserDir ? m_pUserDir->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_pConfigDir;
    std::unique_ptr<QTemporaryDir> m_pUserDir;
};

// The text and title of a message box the window showed.
struct ShownBox {
    QString strText;
    QString strTitle;
};

// Every message box shown so far; all boxes, shown or hidden, are removed.
inline QList<ShownBox> TakeBoxes()
{
    QList<ShownBox> boxes;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pBox = qobject_cast<NonModalMessageBox*>(pWidget);
        if (!pBox)
            continue;
        if (pBox->isVisible())
            boxes.append({pBox->GetText(), pBox->GetTitle()});
        delete pBox;
    }
    return boxes;
}

// The current language table's text for a key (empty when the table lacks it).
inline QString TableText(const char* pszKey)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QString());
    return str;
}

// Calls fn once for every application-modal dialog that comes up while it lives.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> fn) : m_fn(std::move(fn))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || pModal == m_pLast || !pModal->isVisible())
                return;
            m_pLast = pModal;
            ++m_nSeen;
            m_fn(pModal);
        });
        m_timer.start(20);
    }
    int Seen() const { return m_nSeen; }

private:
    std::function<void(QWidget*)> m_fn;
    QTimer m_timer;
    QWidget* m_pLast = nullptr;
    int m_nSeen = 0;
};

// The play window with that index inside a main window.
inline CPlayWnd* Wnd(QWidget* pMainWnd, int nIndex)
{
    for (CPlayWnd* pWnd : pMainWnd->findChildren<CPlayWnd*>())
        if (pWnd->GetSubWndIndex() == nIndex)
            return pWnd;
    return nullptr;
}

// The record of a playlist entry (a default record when the path is not listed).
inline Item_FileInfo EntryInfo(CPlaylist* pList, const QString& strPath)
{
    Item_FileInfo info;
    const int nRow = pList->FindIndexByFilePath(strPath);
    if (nRow >= 0)
        pList->GetEntryWidget(nRow)->GetFileInfo(&info);
    return info;
}

inline bool IsInvalid(CPlaylist* pList, const QString& strPath)
{
    return EntryInfo(pList, strPath).IsInvalid;
}

inline QStringList PlaylistPaths(CPlaylist* pList)
{
    QStringList list;
    for (int i = 0; i < pList->count(); ++i)
        list << pList->GetEntryWidget(i)->GetFilePath();
    return list;
}
