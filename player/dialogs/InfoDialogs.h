// The three small information windows of the player: the file information of the selected
// recording, the watermark it carries (refreshed each second while shown) and the about box.
#pragma once

#include "CustomDialog.h"
#include "PlayRecords.h"

#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QTimer;
class QVBoxLayout;
class TextLabel;

// ---- File information

class CFileInfoDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit CFileInfoDlg(QWidget* pParent = nullptr);
    ~CFileInfoDlg() override;

    bool Init();
    // Fills every value. The dialog owns pPicture from the call on (also when it returns false) and
    // deletes it with itself; null shows no picture. False for null media information or a file the
    // analysis cannot read; the values then stay empty.
    bool SetFileInfo(MediaInfo* pMediaInfo, unsigned int nDurationS, QPixmap* pPicture);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // The texts the dialog shows for a size in bytes, a duration in seconds, a picture size and a
    // frame rate, and the names of the container and codec codes (empty for unknown codes).
    static QString SizeText(quint64 u64Bytes);
    static QString DurationText(unsigned int nSeconds);
    static QString ResolutionText(int nWidth, int nHeight);
    static QString FrameRateText(int nFrameRate);
    static QString ContainerText(int nCode);
    static QString VideoCodecText(int nCode);
    static QString AudioCodecText(int nCode);

    // For tests: name, duration, size, then type, resolution, video, frame rate, audio, path.
    QList<TextLabel*> ValueLabels() const;
    QLabel* ThumbLabel() const { return m_pLabelThumb; }

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);

private:
    QPixmap* m_pPicture = nullptr;
    QVBoxLayout* m_pMainVLayout = nullptr;
    QWidget* m_pFileThumbContainer = nullptr;
    QHBoxLayout* m_pThumbHLayout = nullptr;
    QLabel* m_pLabelThumb = nullptr;
    QWidget* m_pFileNameContainer = nullptr;
    QVBoxLayout* m_pFileNameVLayout = nullptr;
    TextLabel* m_pLabelFileName = nullptr;
    TextLabel* m_pLabelFileTime = nullptr;
    TextLabel* m_pLabelFileSize = nullptr;
    QLabel* m_pLabelSpaceLine_3 = nullptr;
    QWidget* m_pPackageInfoContainer = nullptr;
    QGridLayout* m_pPackageInfoGLayout = nullptr;
    TextLabel* m_pLabelFilePathValue = nullptr;
    TextLabel* m_pLabelAudioFormatValue = nullptr;
    TextLabel* m_pLabelAudioFormat = nullptr;
    TextLabel* m_pLabelVideoFormat = nullptr;
    TextLabel* m_pLabelResolutionValue = nullptr;
    TextLabel* m_pLabelResolution = nullptr;
    TextLabel* m_pLabelFrameRate = nullptr;
    TextLabel* m_pLabelVideoFormatValue = nullptr;
    TextLabel* m_pLabelFrameRateValue = nullptr;
    TextLabel* m_pLabelFilePath = nullptr;
    TextLabel* m_pLabelFileType = nullptr;
    TextLabel* m_pLabelFileTypeValue = nullptr;
};

// ---- Watermark

class CWatermarkDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget* pParent = nullptr);

    // Builds the window and starts its one-second tick.
    bool Init();
    // Shows the record; a record without time (GTime 0) empties every value. False for null.
    bool SetWatermarkInfo(const WatermarkInfo* pInfo);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests: MAC, DeviceSN, Chan, GTime, DeviceInfo, DeviceType.
    QStringList Values() const;
    QTimer* Timer() const { return m_pTimer; }

signals:
    void Sig_WatermarkTimer();

public slots:
    // Asks for a refresh only while the window shows.
    bool On_WatermarkTimer();

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);

private:
    QTimer* m_pTimer = nullptr;
    QGridLayout* m_pGridLayout = nullptr;
    TextLabel* m_apNames[6] = {};
    TextLabel* m_apValues[6] = {};
};

// ---- About

class AboutDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* pParent = nullptr);

    bool Init();
    // A compiler date text ("May 26 2016", "May  6 2016") as eight digits, year month day; empty for
    // a text of another shape.
    static QString GetBuildDate(const QString& strDate);
    // "Vidarun, V7.1.2.3" from the library's packed version, most significant byte first.
    static QString LibraryVersionText(quint32 nVersion);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests: version line, library line, company line.
    QStringList Lines() const;
    QLabel* IconLabel() const { return m_pLabelPlayerIcon; }

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);

private:
    QHBoxLayout* m_pMainHLayout = nullptr;
    QLabel* m_pLabelPlayerIcon = nullptr;
    QWidget* m_pInfoContainer = nullptr;
    QVBoxLayout* m_pInfoVLayout = nullptr;
    TextLabel* m_pLabelPlayerVision = nullptr;
    TextLabel* m_pLabelVidarunVision = nullptr;
    TextLabel* m_pLabelCompanyVision = nullptr;
};
