#include "CPlorvexDlg.h"

#include "ConfigLocation.h"
#include "PlaylistTypes.h"

#include "CPlayHelper.h"
#include "GlobalCfgHelper.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

namespace {

QWidget* g_pMainDlg = nullptr;

const char kPlayerConfigName[] = "PlayerConfig.xml";
const char kGlobalConfigName[] = "GlobalConfig.xml";

QString ConfigFilePath(const char* pszName)
{
    return CPlayHelper::LinkFolderAndFileName(PlayerConfigFolder(), QString::fromLatin1(pszName));
}

// Keeps a copy of a file we could not read as "<name>.bad" before it is replaced.
bool KeepUnreadableFile(const QString& strPath)
{
    if (!QFileInfo::exists(strPath))
        return true;
    const QString strBad = strPath + QStringLiteral(".bad");
    QFile::remove(strBad);
    if (!QFile::copy(strPath, strBad)) {
        qDebug() << "CPlorvexDlg::SavePlayerConfig cannot keep the unreadable" << strPath;
        return false;
    }
    return true;
}

}  // namespace

CPlorvexDlg::CPlorvexDlg(QWidget* pParent)
    : QDialog(pParent, Qt::FramelessWindowHint),
      m_ptDragStart(0, 0),
      m_bTitleBarPressed(false),
      m_bMaximized(false),
      m_bFullScreen(false),
      m_bFullScreenBarsShown(false),
      m_bMute(false),
      m_nPlayMode(1),
      m_nTopMode(0),
      m_bOnTop(false),
      m_nBrightness(64),
      m_nContrast(64),
      m_nSaturation(64),
      m_nHue(64),
      m_bShowPlaylist(true),
      m_bProgressSliderPressed(false),
      m_nSliderTipsTimerId(0),
      m_nVolume(50),
      m_bConfigFileUnreadable(false),
      verticalLayout_4(nullptr),
      m_pTitleBarContainer(nullptr),
      horizontalLayout(nullptr),
      m_pLabelTitle(nullptr),
      m_pMainWndContainer(nullptr)
{
    g_pMainDlg = this;
}

CPlorvexDlg::~CPlorvexDlg() = default;

QWidget* CPlorvexDlg::GetMainDlg()
{
    return g_pMainDlg;
}

bool CPlorvexDlg::SetDefaultConfig(PlayerConfig* pConfig)
{
    if (!pConfig)
        return false;
    pConfig->Language = LANGUAGE_TYPE_EN;
    pConfig->PlayLocateMode = LOCATE_TYPE_FRAME;
    pConfig->ExitKeepPlaylistFiles = true;
    pConfig->KeepPlayProgress = false;
    pConfig->AutoAddSimilarFileName = false;
    std::copy(g_DefaultHotKeys, g_DefaultHotKeys + HOT_KEY_COUNT, pConfig->HotKeys);
    // "Screenshot" beside the configuration, which is beside the program unless that folder is read-only.
    pConfig->CapPicFolder = QDir::toNativeSeparators(
        CPlayHelper::LinkFolderAndFileName(PlayerConfigFolder(), QStringLiteral("Screenshot")) + QLatin1Char('/'));
    pConfig->CapPicSaveType = 1;
    pConfig->ConCapPicMode = 0;
    pConfig->ConCapPicGap = 1;
    pConfig->MaxConCapPicNum = 100;
    pConfig->PlaylistFiles.clear();
    return true;
}

bool CPlorvexDlg::LoadPlayerConfig()
{
    const QString strPath = ConfigFilePath(kPlayerConfigName);
    SetDefaultConfig(&m_PlayerConfig);
    m_bConfigFileUnreadable = false;
    if (m_ConfigFile.ReadConfig(strPath, &m_PlayerConfig))
        return true;

    m_bConfigFileUnreadable = QFileInfo::exists(strPath);
    AllGlobalConfig globalConfig;
    globalConfig.nLanguage = LANGUAGE_TYPE_EN;
    if (GlobalCfgHelper().ReadConfigFile(ConfigFilePath(kGlobalConfigName), &globalConfig))
        m_PlayerConfig.Language = globalConfig.nLanguage;
    return true;
}

bool CPlorvexDlg::SavePlayerConfig()
{
    const QString strFolder = PlayerConfigFolder();
    if (!EnsureFolder(strFolder))
        qDebug() << "CPlorvexDlg::SavePlayerConfig cannot create" << strFolder;

    // The suite-wide file: a damaged one is kept aside as well before it is replaced.
    const QString strGlobalPath = ConfigFilePath(kGlobalConfigName);
    AllGlobalConfig globalConfig;
    const bool bGlobalReadable = !QFileInfo::exists(strGlobalPath)
                                 || GlobalCfgHelper().ReadConfigFile(strGlobalPath, &globalConfig);
    if (bGlobalReadable || KeepUnreadableFile(strGlobalPath)) {
        globalConfig.nLanguage = m_PlayerConfig.Language;
        GlobalCfgHelper().WriteConfigFile(strGlobalPath, &globalConfig);
    }

    const QString strPath = ConfigFilePath(kPlayerConfigName);
    if (m_bConfigFileUnreadable) {
        if (!KeepUnreadableFile(strPath))
            return false;
        m_bConfigFileUnreadable = false;
    }
    return m_ConfigFile.WriteConfig(strPath, &m_PlayerConfig);
}

bool CPlorvexDlg::SetupUI(QWidget* pParent)
{
    if (!verticalLayout_4) {
        verticalLayout_4 = new (std::nothrow) QVBoxLayout(pParent);
        if (!verticalLayout_4)
            return false;
        verticalLayout_4->setSpacing(1);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pTitleBarContainer) {
        m_pTitleBarContainer = new (std::nothrow) QWidget(pParent);
        if (!m_pTitleBarContainer)
            return false;
        m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
        m_pTitleBarContainer->setFixedHeight(35);
        m_pTitleBarContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer { background: rgb(25, 32, 40); }"));
        verticalLayout_4->addWidget(m_pTitleBarContainer);
    }
    if (!horizontalLayout) {
        horizontalLayout = new (std::nothrow) QHBoxLayout(m_pTitleBarContainer);
        if (!horizontalLayout)
            return false;
        horizontalLayout->setSpacing(1);
        horizontalLayout->setContentsMargins(10, 1, 1, 1);
    }
    if (!m_pLabelTitle) {
        m_pLabelTitle = new (std::nothrow) TextLabel(m_pTitleBarContainer);
        if (!m_pLabelTitle)
            return false;
        m_pLabelTitle->setObjectName(QStringLiteral("m_pLabelTitle"));
        m_pLabelTitle->SetFontCfg(QColor(208, 211, 222), QStringLiteral("Arial"), 14, true);
        m_pLabelTitle->setText(QCoreApplication::translate("pThis", "Ostrana Player"));
        horizontalLayout->addWidget(m_pLabelTitle);
        horizontalLayout->addStretch(1);
    }
    if (!m_pMainWndContainer) {
        m_pMainWndContainer = new (std::nothrow) QWidget(pParent);
        if (!m_pMainWndContainer)
            return false;
        m_pMainWndContainer->setObjectName(QStringLiteral("m_pMainWndContainer"));
        m_pMainWndContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pMainWndContainer->setStyleSheet(QStringLiteral("#m_pMainWndContainer { background: rgb(16, 20, 26); }"));
        verticalLayout_4->addWidget(m_pMainWndContainer, 1);
    }
    resize(914, 565);
    return true;
}

bool CPlorvexDlg::Init()
{
    RegisterPlaylistMetaTypes();
    LoadPlayerConfig();
    if (!SetupUI(this))
        return false;
    setWindowTitle(QCoreApplication::translate("pThis", "Ostrana Player"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(914, 565);
    return true;
}
