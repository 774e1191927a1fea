/*
 * Builds and fills the file-information, watermark and about windows on top of CustomDialog. Each
 * Init runs the same order: the base frame, the dialog's own content, frame backgrounds with
 * unused parts hidden, signals, and last the translated texts and fonts. Each SetupUI returns
 * early once its layout exists, so a repeated call builds nothing twice. Static helpers turn raw
 * numbers and codes into display texts, so SetFileInfo and SetWatermarkInfo only place results in
 * labels. The watermark window also owns a one-second timer that asks for fresh data while it is
 * visible.
 */
#include "InfoDialogs.h"

#include "CPlayHelper.h"
#include "DialogCommon.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "Vidarun.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using DialogCommon::Text;

// ---------------------------------------------------------------------------------------------------
// File information

CFileInfoDlg::CFileInfoDlg(QWidget* pParent) : CustomDialog(pParent) {}

CFileInfoDlg::~CFileInfoDlg()
{
    // m_pPicture has no Qt parent, so the dialog deletes it itself; the label holds its own copy
    // of the pixmap.
    delete m_pPicture;
}

bool CFileInfoDlg::Init()
{
    // The base frame must exist first, because SetupUI fills its content widget and InitBkgs hides
    // its parts; ReTranslateUI runs last so that it finds every label.
    CustomDialog::SetupUI(this);
    SetupUI(GetContentWidget());
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(GetContentWidget());
    return true;
}

bool CFileInfoDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    // A second call finds the layout already made and keeps the existing widgets.
    if (m_pMainVLayout)
        return true;
    m_pMainVLayout = new QVBoxLayout(pContent);
    m_pMainVLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pMainVLayout->setContentsMargins(0, 0, 0, 0);

    m_pFileThumbContainer = new QWidget(pContent);
    m_pFileThumbContainer->setObjectName(QStringLiteral("m_pFileThumbContainer"));
    // The thumbnail row is fixed at 100 px high, room for the 54 px thumbnail plus its 5 and 10 px
    // margins.
    m_pFileThumbContainer->setMinimumSize(0, 100);
    m_pFileThumbContainer->setMaximumSize(QWIDGETSIZE_MAX, 100);
    m_pThumbHLayout = new QHBoxLayout(m_pFileThumbContainer);
    m_pThumbHLayout->setSpacing(20);
    m_pThumbHLayout->setContentsMargins(25, 5, -1, 10);
    m_pLabelThumb = new QLabel(m_pFileThumbContainer);
    m_pLabelThumb->setObjectName(QStringLiteral("m_pLabelThumb"));
    m_pLabelThumb->setFixedSize(70, 54);
    m_pLabelThumb->setScaledContents(false);
    m_pThumbHLayout->addWidget(m_pLabelThumb);
    m_pFileNameContainer = new QWidget(m_pFileThumbContainer);
    m_pFileNameContainer->setObjectName(QStringLiteral("m_pFileNameContainer"));
    m_pFileNameVLayout = new QVBoxLayout(m_pFileNameContainer);
    m_pFileNameVLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_pFileNameVLayout->setSpacing(3);
    m_pFileNameVLayout->setContentsMargins(0, 0, 0, 0);
    m_pLabelFileName = new TextLabel(m_pFileNameContainer);
    // The name label has a fixed width; SetFileInfo sets its text through the eliding helper and
    // keeps the full name in the tooltip.
    m_pLabelFileName->setFixedWidth(180);
    m_pLabelFileTime = new TextLabel(m_pFileNameContainer);
    m_pLabelFileTime->setFixedHeight(20);
    m_pLabelFileSize = new TextLabel(m_pFileNameContainer);
    m_pLabelFileSize->setFixedHeight(20);
    for (TextLabel* pLabel : {m_pLabelFileName, m_pLabelFileTime, m_pLabelFileSize})
        m_pFileNameVLayout->addWidget(pLabel);
    m_pThumbHLayout->addWidget(m_pFileNameContainer);
    m_pMainVLayout->addWidget(m_pFileThumbContainer);

    m_pLabelSpaceLine_3 = new QLabel(pContent);
    m_pLabelSpaceLine_3->setObjectName(QStringLiteral("m_pLabelSpaceLine_3"));
    m_pLabelSpaceLine_3->setMinimumSize(0, 1);
    m_pLabelSpaceLine_3->setMaximumSize(QWIDGETSIZE_MAX, 1);
    m_pLabelSpaceLine_3->setStyleSheet(QStringLiteral("background-color: rgb(26, 51, 61);"));
    m_pMainVLayout->addWidget(m_pLabelSpaceLine_3);

    m_pPackageInfoContainer = new QWidget(pContent);
    m_pPackageInfoContainer->setObjectName(QStringLiteral("m_pPackageInfoContainer"));
    m_pPackageInfoGLayout = new QGridLayout(m_pPackageInfoContainer);
    m_pPackageInfoGLayout->setObjectName(QStringLiteral("gridLayout_2"));
    m_pPackageInfoGLayout->setHorizontalSpacing(9);
    m_pPackageInfoGLayout->setVerticalSpacing(3);
    m_pPackageInfoGLayout->setContentsMargins(30, 10, 30, 20);
    const struct {
        TextLabel** ppCaption;
        TextLabel** ppValue;
    } aRows[] = {{&m_pLabelFileType, &m_pLabelFileTypeValue},       {&m_pLabelResolution, &m_pLabelResolutionValue},
                 {&m_pLabelVideoFormat, &m_pLabelVideoFormatValue}, {&m_pLabelFrameRate, &m_pLabelFrameRateValue},
                 {&m_pLabelAudioFormat, &m_pLabelAudioFormatValue}, {&m_pLabelFilePath, &m_pLabelFilePathValue}};
    int nRow = 0;
    // Row by row, the right-aligned caption goes in column 0 and its value in column 1; the new
    // labels are written through the table's pointers, so the members themselves are set.
    for (const auto& row : aRows) {
        *row.ppCaption = new TextLabel(m_pPackageInfoContainer);
        (*row.ppCaption)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The captions' column is as wide as its longest caption in the font and language in use.
        *row.ppValue = new TextLabel(m_pPackageInfoContainer);
        m_pPackageInfoGLayout->addWidget(*row.ppCaption, nRow, 0);
        m_pPackageInfoGLayout->addWidget(*row.ppValue, nRow, 1);
        ++nRow;
    }
    // Only the path value has a fixed width, so a long path does not widen the grid.
    m_pLabelFilePathValue->setFixedWidth(220);
    m_pMainVLayout->addWidget(m_pPackageInfoContainer);
    return true;
}

bool CFileInfoDlg::InitBkgs()
{
    // When the base backgrounds fail, nothing is hidden and false is returned.
    if (!CustomDialog::InitBkgs())
        return false;
    // An information box: its title, Close and OK.
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX | DialogCommon::FRAME_CANCEL
                                     | DialogCommon::FRAME_APPLY);
    return true;
}

bool CFileInfoDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

void CFileInfoDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    // Returns after the base translation when the content is not built yet, since every label
    // below would be null.
    if (!m_pLabelFileName)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    DialogCommon::SetTitle(this, Text("IDS_Global_FileInfo", "File Info"));
    const struct {
        TextLabel* pLabel;
        const char* pszKey;
        const char* pszDefault;
    } aCaptions[] = {{m_pLabelFileType, "IDS_FileInfoDlg_FileType", "File Type"},
                     {m_pLabelResolution, "IDS_FileInfoDlg_Resolution", "Resolution"},
                     {m_pLabelVideoFormat, "IDS_FileInfoDlg_VideoFormat", "Video Format"},
                     {m_pLabelFrameRate, "IDS_FileInfoDlg_VideoFrameRate", "Frame Rate"},
                     {m_pLabelAudioFormat, "IDS_FileInfoDlg_AudioFormat", "Audio Format"},
                     {m_pLabelFilePath, "IDS_FileInfoDlg_FilePath", "File Path"}};
    for (const auto& c : aCaptions) {
        // Captions are 12-point grey regular in the language family, with texts from the language
        // table and the English defaults as fallback.
        c.pLabel->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
        c.pLabel->setText(Text(c.pszKey, c.pszDefault));
    }
    // The file name stands apart in 14-point bold gold.
    m_pLabelFileName->SetFontCfg(QColor(217, 193, 84), strFamily, 14, true);
    const QList<TextLabel*> values = ValueLabels();
    // Starts at 1 to skip the file name, which got its own font just above.
    for (int i = 1; i < values.size(); ++i)
        values[i]->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
}

QList<TextLabel*> CFileInfoDlg::ValueLabels() const
{
    return {m_pLabelFileName,       m_pLabelFileTime,         m_pLabelFileSize,
            m_pLabelFileTypeValue,  m_pLabelResolutionValue,  m_pLabelVideoFormatValue,
            m_pLabelFrameRateValue, m_pLabelAudioFormatValue, m_pLabelFilePathValue};
}

QString CFileInfoDlg::SizeText(quint64 u64Bytes)
{
    // Binary units with two decimals: 1536 bytes gives "1.50 KB" and 3145728 gives "3.00 MB";
    // below 1024 the count fits an int and prints as whole bytes.
    if (u64Bytes >= 1048576)
        return QString::asprintf("%.2f MB", double(u64Bytes) / 1048576.0);
    if (u64Bytes >= 1024)
        return QString::asprintf("%.2f KB", double(u64Bytes) / 1024.0);
    return QString::asprintf("%d B", int(u64Bytes));
}

QString CFileInfoDlg::DurationText(unsigned int nSeconds)
{
    // Hours do not wrap at 24: 3725 seconds gives 01:02:05 and 90000 gives 25:00:00.
    return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, (nSeconds % 3600) / 60, nSeconds % 60);
}

QString CFileInfoDlg::ResolutionText(int nWidth, int nHeight)
{
    return QString::asprintf("%d * %d", nWidth, nHeight);
}

QString CFileInfoDlg::FrameRateText(int nFrameRate)
{
    // Rates below 1, including 0 and negative ones, get a translated message instead of a number.
    if (nFrameRate < 1)
        return Text("IDS_FileInfoDlg_FrameRateLessThan1", "Frame rate is less than 1 fps.");
    return QString::number(nFrameRate);
}

// The names of formats are the same in every language; "none" is not, and comes from the language table.
QString CFileInfoDlg::ContainerText(int nCode)
{
    static const char* const apszNames[] = {"no", "trel", "PS", "TS", "RTP", "3GPP"};
    // Code 0 is translated; codes 1 to 5 index the table directly, and any other code gives an
    // empty text.
    if (nCode == 0)
        return Text("IDS_FileInfoDlg_NoFileType", "no");
    return nCode > 0 && nCode < 6 ? QLatin1String(apszNames[nCode]) : QString();
}

QString CFileInfoDlg::VideoCodecText(int nCode)
{
    static const char* const apszNames[] = {"No", "H264", "MPEG2", "MPEG4", "MJPEG", "H265", "SVAC"};
    if (nCode == 0)
        return Text("IDS_FileInfoDlg_NoCodec", "No");
    // 0x100 lies outside the table and is matched on its own; codes 1 to 6 index the table, and
    // others give an empty text.
    if (nCode == 0x100)
        return QStringLiteral("AVC264");
    return nCode > 0 && nCode < 7 ? QLatin1String(apszNames[nCode]) : QString();
}

QString CFileInfoDlg::AudioCodecText(int nCode)
{
    static const struct {
        int nCode;
        const char* pszName;
    } aNames[] = {{0x2000, "MPEG"},   {0x2001, "AAC"},    {0x3000, "AMR"},  {0x7001, "PCM"},
                  {0x7110, "G711_U"}, {0x7111, "G711_A"}, {0x7221, "G722"}, {0x7260, "G726"}};
    if (nCode == 0)
        return Text("IDS_FileInfoDlg_NoCodec", "No");
    // Linear search over the eight known codes; an unknown code gives an empty text.
    for (const auto& n : aNames)
        if (n.nCode == nCode)
            return QLatin1String(n.pszName);
    return QString();
}

bool CFileInfoDlg::SetFileInfo(MediaInfo* pMediaInfo, unsigned int nDurationS, QPixmap* pPicture)
{
    // The picture is the dialog's from here on, whatever follows: no early return may leak it.
    if (pPicture != m_pPicture) {
        delete m_pPicture;
        m_pPicture = pPicture;
    }
    // Without a built UI there are no labels to fill.
    if (!pMediaInfo || !m_pLabelFileName)
        return false;
    const QString strPath = pMediaInfo->FilePath;
    _FA_FILE_INFO_ info;
    // When the analysis fails, no label is touched and earlier values stay.
    if (!CPlayHelper::AnalyzeFileInfo(strPath, &info))
        return false;
    quint64 u64Size = 0;
    CPlayHelper::GetFileDiskSize(strPath, u64Size);
    const QString strName = CPlayHelper::GetFileNameFormPath(strPath);
    // A null picture leaves whatever pixmap the label already shows.
    if (m_pPicture)
        m_pLabelThumb->setPixmap(*m_pPicture);
    CPlayHelper::SetTextLabelElidedText(m_pLabelFileName, strName);
    m_pLabelFileName->setToolTip(strName);
    m_pLabelFileTypeValue->setText(ContainerText(info.nSystemFormat));
    m_pLabelFileTime->setText(DurationText(nDurationS));
    m_pLabelFileSize->setText(SizeText(u64Size));
    m_pLabelAudioFormatValue->setText(AudioCodecText(info.nAudioCodec));
    m_pLabelResolutionValue->setText(ResolutionText(pMediaInfo->Width, pMediaInfo->Height));
    m_pLabelVideoFormatValue->setText(VideoCodecText(info.nVideoCodec));
    m_pLabelFrameRateValue->setText(FrameRateText(pMediaInfo->FrameRate));
    CPlayHelper::SetTextLabelElidedText(m_pLabelFilePathValue, strPath);
    m_pLabelFilePathValue->setToolTip(strPath);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Watermark

CWatermarkDlg::CWatermarkDlg(QWidget* pParent) : CustomDialog(pParent) {}

bool CWatermarkDlg::Init()
{
    CustomDialog::SetupUI(this);
    SetupUI(GetContentWidget());
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(GetContentWidget());
    // The timer is made and connected only once, so a second Init does not connect the slot twice;
    // a failed connect returns before the timer is started.
    if (!m_pTimer) {
        m_pTimer = new QTimer(this);
        if (!connect(m_pTimer, &QTimer::timeout, this, &CWatermarkDlg::On_WatermarkTimer))
            return false;
    }
    // Each Init restarts the one-second interval.
    m_pTimer->start(1000);
    return true;
}

bool CWatermarkDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    if (m_pGridLayout)
        return true;
    m_pGridLayout = new QGridLayout(pContent);
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setContentsMargins(30, 25, 30, 25);
    // Six fixed rows, with names in column 0 and values in column 1, in the order SetWatermarkInfo
    // fills them.
    for (int i = 0; i < 6; ++i) {
        m_apNames[i] = new TextLabel(pContent);
        m_apValues[i] = new TextLabel(pContent);
        m_pGridLayout->addWidget(m_apNames[i], i, 0);
        m_pGridLayout->addWidget(m_apValues[i], i, 1);
    }
    // Through its first label, the name column gets a 120 px minimum.
    m_apNames[0]->setMinimumSize(120, 0);
    m_apNames[0]->setMaximumSize(120, QWIDGETSIZE_MAX);
    return true;
}

bool CWatermarkDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    // Unlike the information boxes, Cancel and Apply stay and the whole button bar is hidden.
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX | DialogCommon::FRAME_BUTTON_BAR);
    return true;
}

bool CWatermarkDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

void CWatermarkDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    if (!m_pGridLayout)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    DialogCommon::SetTitle(this, Text("IDS_Global_Watermark", "Watermark"));
    // The field names are shown untranslated, the same in every language.
    static const char* const apszNames[] = {"MAC", "DeviceSN", "Chan", "GTime", "DeviceInfo", "DeviceType"};
    for (int i = 0; i < 6; ++i) {
        m_apNames[i]->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
        m_apValues[i]->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
        m_apNames[i]->setText(QLatin1String(apszNames[i]));
    }
}

QStringList CWatermarkDlg::Values() const
{
    QStringList list;
    for (TextLabel* pLabel : m_apValues)
        list << (pLabel ? pLabel->text() : QString());
    return list;
}

bool CWatermarkDlg::SetWatermarkInfo(const WatermarkInfo* pInfo)
{
    if (!pInfo || !m_pGridLayout)
        return false;
    // A zero time marks an empty record: all six values are cleared and the call still succeeds.
    if (pInfo->GTime == 0) {
        for (TextLabel* pLabel : m_apValues)
            pLabel->clear();
        return true;
    }
    const quint32 t = pInfo->GTime;
    // GTime packs its fields from the top: year minus 2000 in bits 26-31, month in 22-25, day in
    // 17-21, hour in 12-16, minute in 6-11, second in 0-5. E.g. t = 0x0B40 (2880 = 45 × 64) gives
    // minute 45 and second 0.
    const int nYear = int((t >> 26) & 0x3F) + 2000;
    const int nMonth = int((t >> 22) & 0x0F);
    const int nDay = int((t >> 17) & 0x1F);
    const int nHour = int((t >> 12) & 0x1F);
    const int nMinute = int((t >> 6) & 0x3F);
    const int nSecond = int(t & 0x3F);
    const uint8_t* m = pInfo->MAC;
    // The six MAC bytes as lowercase two-digit hex joined by colons.
    m_apValues[0]->setText(QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]));
    // The serial number is unsigned: a number above 2^31 must not show as a negative one.
    m_apValues[1]->setText(QString::number(pInfo->DeviceSN));
    m_apValues[2]->setText(QString::number(pInfo->Chan));
    m_apValues[3]->setText(
        QString::asprintf("%04d-%02d-%-2d %02d:%02d:%02d", nYear, nMonth, nDay, nHour, nMinute, nSecond));
    m_apValues[4]->setText(QString::number(pInfo->DeviceInfo));
    m_apValues[5]->setText(QString::number(pInfo->DeviceType));
    return true;
}

bool CWatermarkDlg::On_WatermarkTimer()
{
    // Ticks while hidden are dropped, so listeners refresh only a shown window; the timer itself
    // keeps running.
    if (isVisible())
        emit Sig_WatermarkTimer();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// About

AboutDlg::AboutDlg(QWidget* pParent) : CustomDialog(pParent) {}

bool AboutDlg::Init()
{
    CustomDialog::SetupUI(this);
    SetupUI(GetContentWidget());
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(GetContentWidget());
    // The labels exist only when SetupUI had a content widget; without them there is nothing to
    // fill.
    if (!m_pLabelPlayerVision)
        return false;
    // The fixed version line ends with the compile date from __DATE__, turned into eight digits by
    // GetBuildDate.
    m_pLabelPlayerVision->setText(QStringLiteral("Ostrana Player, V7.2.0 Build")
                                  + GetBuildDate(QStringLiteral(__DATE__)));
    // The library's packed version comes from the SDK call and is formatted byte by byte.
    m_pLabelVidarunVision->setText(LibraryVersionText(Vidr_GetSdkVersion()));
    m_pLabelCompanyVision->setText(QString());
    m_pLabelCompanyVision->setWordWrap(true);
    QPixmap pix(QStringLiteral(":/Resources/Plorvex.png"));
    // A missing resource leaves the icon label empty; a found one is squeezed to 64 × 64 without
    // keeping its aspect.
    if (!pix.isNull())
        m_pLabelPlayerIcon->setPixmap(pix.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return true;
}

bool AboutDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    if (m_pMainHLayout)
        return true;
    m_pMainHLayout = new QHBoxLayout(pContent);
    m_pMainHLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pLabelPlayerIcon = new QLabel(pContent);
    m_pLabelPlayerIcon->setObjectName(QStringLiteral("m_pLabelPlayerIcon"));
    m_pLabelPlayerIcon->setFixedSize(64, 64);
    m_pMainHLayout->addWidget(m_pLabelPlayerIcon);
    m_pInfoContainer = new QWidget(pContent);
    m_pInfoContainer->setObjectName(QStringLiteral("m_pInfoContainer"));
    m_pInfoVLayout = new QVBoxLayout(m_pInfoContainer);
    m_pInfoVLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pLabelPlayerVision = new TextLabel(m_pInfoContainer);
    m_pLabelPlayerVision->setObjectName(QStringLiteral("m_pLabelPlayerVision"));
    m_pLabelVidarunVision = new TextLabel(m_pInfoContainer);
    m_pLabelVidarunVision->setObjectName(QStringLiteral("m_pLabelVidarunVision"));
    m_pLabelCompanyVision = new TextLabel(m_pInfoContainer);
    m_pLabelCompanyVision->setObjectName(QStringLiteral("m_pLabelCompanyVision"));
    for (TextLabel* pLabel : {m_pLabelPlayerVision, m_pLabelVidarunVision, m_pLabelCompanyVision})
        m_pInfoVLayout->addWidget(pLabel);
    m_pMainHLayout->addWidget(m_pInfoContainer);
    return true;
}

bool AboutDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    // An information box: its title, Close and OK.
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX | DialogCommon::FRAME_CANCEL
                                     | DialogCommon::FRAME_APPLY);
    return true;
}

bool AboutDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

void AboutDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    if (!m_pLabelPlayerVision)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    // All three lines share the 12-point grey caption font in the language family.
    for (TextLabel* pLabel : {m_pLabelPlayerVision, m_pLabelVidarunVision, m_pLabelCompanyVision})
        pLabel->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
    DialogCommon::SetTitle(this, Text("IDS_Global_About", "About"));
    m_pLabelCompanyVision->setText(Text("IDS_MainWnd_CompanyInfo", "Ostrana, video review suite"));
}

QStringList AboutDlg::Lines() const
{
    if (!m_pLabelPlayerVision)
        return {};
    return {m_pLabelPlayerVision->text(), m_pLabelVidarunVision->text(), m_pLabelCompanyVision->text()};
}

QString AboutDlg::GetBuildDate(const QString& strDate)
{
    const QStringList parts = strDate.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    // Any text other than three or four space-separated parts is not a date text and gives an
    // empty result.
    if (parts.size() != 3 && parts.size() != 4)
        return QString();
    static const char* const apszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QString strMonth = parts.first();
    // A month name not in the table stays as it is in the result.
    for (int i = 0; i < 12; ++i)
        if (strMonth == QLatin1String(apszMonths[i]))
            strMonth = QString::asprintf("%02d", i + 1);
    // A single-digit day is padded with an extra space, so splitting keeps an empty part and gives
    // four parts; the day is therefore taken as the second-to-last part and gets a leading zero.
    QString strDay = parts.at(parts.size() - 2);
    if (strDay.size() == 1)
        strDay.prepend(QLatin1Char('0'));
    // Joined as year, month, day, with no separators.
    return parts.last() + strMonth + strDay;
}

QString AboutDlg::LibraryVersionText(quint32 nVersion)
{
    // One byte per field, from the top byte down: 0x01020304 gives a line ending in V1.2.3.4.
    return QString::asprintf("Vidarun, V%u.%u.%u.%u", (nVersion >> 24) & 0xFF, (nVersion >> 16) & 0xFF,
                             (nVersion >> 8) & 0xFF, nVersion & 0xFF);
}
