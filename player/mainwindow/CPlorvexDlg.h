// The player's one main window: a frameless dialog that owns the configuration and, later,
// everything else of the program.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include "CPlayerConfigFile.h"
#include "PlayerConfig.h"

class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class TextLabel;

class CPlorvexDlg : public QDialog
{
    Q_OBJECT
public:
    // Only sets fields; Init builds the window.
    explicit CPlorvexDlg(QWidget* pParent = nullptr);
    ~CPlorvexDlg() override;

    // The main window recorded by the constructor (null before): parent of the message boxes.
    static QWidget* GetMainDlg();

    // Loads the configuration and builds the window; false when the form cannot be built.
    bool Init();

    // Every default of the configuration, the saved list cleared; false only for a null record.
    bool SetDefaultConfig(PlayerConfig* pConfig);
    // Defaults, then "PlayerConfig.xml"; when that cannot be read, the language of "GlobalConfig.xml".
    // Always true.
    bool LoadPlayerConfig();
    // Writes "GlobalConfig.xml" (the language) and then "PlayerConfig.xml"; the result of the latter.
    bool SavePlayerConfig();

    PlayerConfig* GetPlayerConfig() { return &m_PlayerConfig; }

protected:
    bool SetupUI(QWidget* pParent);

private:
    QPoint m_ptDragStart;
    bool m_bTitleBarPressed;
    bool m_bMaximized;
    QRect m_rcNormalGeometry;
    bool m_bFullScreen;
    bool m_bFullScreenBarsShown;
    bool m_bMute;
    QString m_strLastOpenFolder;
    int m_nPlayMode;
    int m_nTopMode;
    bool m_bOnTop;
    CPlayerConfigFile m_ConfigFile;
    PlayerConfig m_PlayerConfig;
    int m_nBrightness;
    int m_nContrast;
    int m_nSaturation;
    int m_nHue;
    bool m_bShowPlaylist;
    bool m_bProgressSliderPressed;
    int m_nSliderTipsTimerId;
    int m_nVolume;

    // "PlayerConfig.xml" was there at start-up but could not be read: it is kept aside before the
    // exit writes a new one, so a damaged file is never lost without a trace.
    bool m_bConfigFileUnreadable;

    // The form.
    QVBoxLayout* verticalLayout_4;
    QWidget* m_pTitleBarContainer;
    QHBoxLayout* horizontalLayout;
    TextLabel* m_pLabelTitle;
    QWidget* m_pMainWndContainer;
};
