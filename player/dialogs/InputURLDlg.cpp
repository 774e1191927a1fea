/*
 * Implements the Open URL dialog and the probe behind its OK button. The free functions in
 * UrlProbe hold the rules that need no widgets. PortFromText and IsProbeArgumentValid decide what
 * may be probed. Probe runs one create, set-up, open, close and destroy cycle through a
 * ClientCalls table. MessageForEntry and MessageForResult turn an empty address or a failed result
 * into a translated message. InputURLDlg builds the form in Init and reads it in GetInput. On_OK
 * calls these in order: the entry check, then the probe, then the base OK only on a result of 0.
 * Switching the mode list to HTTP shows the port row.
 */
#include "InputURLDlg.h"
#include "PlayerLog.h"

#include "CPlayHelper.h"

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QDebug>
#include <QFont>
#include <QGridLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

namespace UrlProbe {

namespace {

// Language keys with English defaults; the first serves an empty address, and the rest serve the
// probe results chosen in MessageForResult.
const Message kMsgURLIsEmpty = {"IDS_NetStream_URLIsEmpty", "URL is empty!"};
const Message kMsgProtocol = {"IDS_NetStream_ProtocolTypeUnSupport", "Protocol Type UnSupport"};
const Message kMsgTimeOut = {"IDS_NetStream_ConnectTimeOut", "Connect Time Out"};
const Message kMsgAuth = {"IDS_NetStream_AuthInfoError", "Auth Info Error"};
const Message kMsgPlugIn = {"IDS_NetStream_PlugInLoadFail", "Plug-in Load Fail"};
const Message kMsgConnectFail = {"IDS_NetStream_ConnectFail", "Connect Fail"};

// The client may deliver the session description between open and close; the probe reads nothing.
void NoopDataCallBack(int, int, BYTE*, int, void*) {}

} // namespace

// Looks the key up through Language::Text and passes the default, decoded as UTF-8, for use when
// the key is absent.
QString Text(const Message& msg)
{
    return Language::Text(msg.pszKey, QString::fromUtf8(msg.pszDefault));
}

// Parses base 10 only under HTTP. Under HTTP, "8080" gives 8080, while "80a" or an empty text
// gives 0. Under TCP or UDP, "8080" gives 0.
int PortFromText(const QString& strPort, int nTransmitMode)
{
    if (nTransmitMode != MODE_HTTP)
        return 0;
    bool bOK = false;
    const int nPort = strPort.toInt(&bOK, 10);
    return bOK ? nPort : 0;
}

// The mode must be one of the enum values 0 to 2, so an index of -1 from an empty list is refused
// here. A port of 70000 fails the range check, while 0 passes, which is what every non-HTTP mode
// carries.
bool IsProbeArgumentValid(const QString& strAddress, int nTransmitMode, int nPort)
{
    if (strAddress.isEmpty())
        return false;
    if (nTransmitMode < MODE_TCP || nTransmitMode > MODE_HTTP)
        return false;
    // The upper bound matters: the port field can be filled without its validator (paste via code,
    // a saved entry), and a port above 65535 must not reach the client.
    return nPort >= kMinPort && nPort <= kMaxPort;
}

// Only emptiness is checked here; any non-empty address goes on to the probe, which reports
// whatever else the client refuses.
const Message* MessageForEntry(const QString& strAddress)
{
    // Blanks are an address like any other: the client refuses them as a bad address.
    return strAddress.isEmpty() ? &kMsgURLIsEmpty : nullptr;
}

// Codes without a message of their own, including -1 from Probe, fall to the general connect
// failure.
Message MessageForResult(int nResult)
{
    switch (nResult) {
    case TRC_ERR_PROTOCOL: return kMsgProtocol;
    case TRC_ERR_TIMEOUT: return kMsgTimeOut;
    case TRC_ERR_AUTH: return kMsgAuth;
    case TRC_ERR_PLUGIN: return kMsgPlugIn;
    default: return kMsgConnectFail;
    }
}

// Used only for the log lines below; the client still receives the unmasked address.
QString MaskCredentials(const QString& strAddress)
{
    return CPlayHelper::MaskUrlPasswords(strAddress);
}

// Built once on first use as a function-local static and returned by reference, so Probe's default
// argument always refers to the same table.
const ClientCalls& LibraryCalls()
{
    static const ClientCalls s_calls = {TRC_Create, TRC_SetTimeout, TRC_SetTransmitMode,
                                        TRC_Open,   TRC_Close,      TRC_Destroy};
    return s_calls;
}

// Every return after a successful create is preceded by pfnDestroy, and pfnClose runs only on the
// path where pfnOpen was called.
int Probe(const QString& strAddress, int nTransmitMode, int nPort, int nTimeoutMs, const ClientCalls& calls)
{
    if (!IsProbeArgumentValid(strAddress, nTransmitMode, nPort))
        return -1;
    // The client takes UTF-8 addresses (non-ASCII host names and paths survive).
    const QByteArray baAddress = strAddress.toUtf8();
    // A create result of -1 means there is no handle, so this path tears nothing down.
    const int lHandle = calls.pfnCreate(baAddress.constData(), 0);
    if (lHandle == -1) {
        qCWarning(lcPlayer, "UrlProbe::Probe() TRC_Create Fail url=%s", qUtf8Printable(MaskCredentials(strAddress)));
        return -1;
    }
    // The time-out is set on the handle before the open it is meant to bound.
    calls.pfnSetTimeout(lHandle, nTimeoutMs);
    // A mode failure destroys the handle without closing it, because no open was attempted on it.
    if (calls.pfnSetTransmitMode(lHandle, nTransmitMode, nPort) == -1) {
        qCWarning(lcPlayer, "UrlProbe::Probe() TRC_SetTransmitMode Fail mode=%d port=%d", nTransmitMode, nPort);
        calls.pfnDestroy(lHandle);
        return -1;
    }
    // The open result is kept first, so close and destroy run whether the open succeeded or not.
    const int nResult = calls.pfnOpen(lHandle, NoopDataCallBack, nullptr);
    calls.pfnClose(lHandle);
    calls.pfnDestroy(lHandle);
    if (nResult != 0) {
        // The result is printed as eight hex digits through an unsigned cast, so a code of -1
        // shows as 0xffffffff.
        qCWarning(lcPlayer, "UrlProbe::Probe() TRC_Open Fail url=%s mode=%d port=%d r=0x%08x",
                  qUtf8Printable(MaskCredentials(strAddress)), nTransmitMode, nPort, unsigned(nResult));
    }
    return nResult;
}

// Parses with the C locale and refuses group separators, so input does not depend on the user's
// locale and "65,535" is not read as a number.
StrictIntValidator::StrictIntValidator(int nBottom, int nTop, QObject* pParent) : QIntValidator(nBottom, nTop, pParent)
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(locale);
}

// Only an Intermediate base result is examined again; Acceptable and Invalid pass through
// unchanged. With a top of 65535, "70000" has as many digits as the top and comes back
// Intermediate. It then parses to 70000 and becomes Invalid, so the keystroke is refused.
QValidator::State StrictIntValidator::validate(QString& strInput, int& nPos) const
{
    const State eState = QIntValidator::validate(strInput, nPos);
    if (eState != Intermediate)
        return eState;
    // More digits can only move a positive value further above the top.
    bool bOK = false;
    const qlonglong nValue = strInput.toLongLong(&bOK, 10);
    if (bOK && nValue > 0 && nValue > top())
        return Invalid;
    return eState;
}

} // namespace UrlProbe

namespace {

const UrlProbe::Message kMsgTitle = {"IDS_Global_OpenURL", "Open URL"};
const UrlProbe::Message kMsgLabelURL = {"IDS_Global_URL", "URL"};
const UrlProbe::Message kMsgLabelTransmitMode = {"IDS_Global_TransmitMode", "Transmit Mode"};
const UrlProbe::Message kMsgLabelPort = {"IDS_Global_Port", "Port"};
const UrlProbe::Message kMsgInformation = {"IDS_Global_Information", "Information"};

const QColor kCaptionColour(152, 158, 160);

} // namespace

InputURLDlg::InputURLDlg(QWidget* parent) : CustomDialog(parent) {}

InputURLDlg::~InputURLDlg()
{
    // Widgets leave their layouts before they go, then the layouts; the validator is the dialog's child.
    auto release = [this](auto*& pWidget) {
        if (pWidget == nullptr)
            return;
        if (m_pGridLayout)
            m_pGridLayout->removeWidget(pWidget);
        delete pWidget;
        pWidget = nullptr;
    };
    // Widgets are released in grid order. The lambda takes each out of the grid before deleting it
    // and nulls the member, so no pointer is deleted twice.
    release(m_pLabelURL);
    release(m_pEditURL);
    release(m_pLabelTransmitMode);
    release(m_pComboTransmitMode);
    release(m_pLabelPort);
    release(m_pEditPort);
    // The grid is deleted only after all its widgets are gone. The client window then leaves the
    // main layout before both are deleted.
    delete m_pGridLayout;
    m_pGridLayout = nullptr;
    if (m_pClientWnd && m_pMainVLayout)
        m_pMainVLayout->removeWidget(m_pClientWnd);
    delete m_pClientWnd;
    m_pClientWnd = nullptr;
    delete m_pMainVLayout;
    m_pMainVLayout = nullptr;
}

// Builds in order: frame, content, backgrounds, signals, texts. The step results are ignored, so
// the return is always true. A step that failed shows up only as null members, which later code
// checks for.
bool InputURLDlg::Init()
{
    CustomDialog::SetupUI(this);
    SetupUI(GetContentWidget());
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(GetContentWidget());

    if (m_pComboTransmitMode) {
        // Filled before the slot is connected: the first item's selection is no mode change.
        m_pComboTransmitMode->addItem(QStringLiteral("TCP"), QVariant());
        m_pComboTransmitMode->addItem(QStringLiteral("UDP"), QVariant());
        m_pComboTransmitMode->addItem(QStringLiteral("HTTP"), QVariant());
        connect(m_pComboTransmitMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &InputURLDlg::On_TransmitModeChanged);
    }
    // The port row starts hidden because the list starts on TCP; only a change to HTTP shows it.
    if (m_pLabelPort)
        m_pLabelPort->hide();
    if (m_pEditPort) {
        m_pEditPort->hide();
        m_pEditPort->setContextMenuPolicy(Qt::NoContextMenu);
    }
    if (m_pEditURL)
        m_pEditURL->setContextMenuPolicy(Qt::NoContextMenu);
    return true;
}

// Each piece is made only while its member is still null, so a repeated call adds only what is
// missing. A failed allocation returns false and leaves the later members null. The grid holds the
// address in row 0, the mode in row 1 and the port in row 2, with captions in column 0.
bool InputURLDlg::SetupUI(QWidget* pContent)
{
    if (pContent == nullptr)
        return false;

    if (!m_pMainVLayout) {
        m_pMainVLayout = new (std::nothrow) QVBoxLayout(pContent);
        if (!m_pMainVLayout)
            return false;
        m_pMainVLayout->setSpacing(0);
        m_pMainVLayout->setContentsMargins(0, 0, 0, 0);
        m_pMainVLayout->setObjectName(QStringLiteral("verticalLayout"));
    }
    if (!m_pClientWnd) {
        m_pClientWnd = new (std::nothrow) QWidget(pContent);
        if (!m_pClientWnd)
            return false;
        m_pClientWnd->setObjectName(QStringLiteral("m_pClientWnd"));
    }
    if (!m_pGridLayout) {
        m_pGridLayout = new (std::nothrow) QGridLayout(m_pClientWnd);
        if (!m_pGridLayout)
            return false;
        m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
        m_pGridLayout->setHorizontalSpacing(10);
        m_pGridLayout->setVerticalSpacing(5);
        m_pGridLayout->setContentsMargins(-1, 15, 30, 15);
    }

    const Qt::Alignment eCaptionAlign = Qt::AlignRight | Qt::AlignVCenter;
    if (!m_pLabelURL) {
        m_pLabelURL = new (std::nothrow) TextLabel(m_pClientWnd);
        if (!m_pLabelURL)
            return false;
        m_pLabelURL->setObjectName(QStringLiteral("m_pLabelURL"));
        m_pLabelURL->setMinimumSize(80, 0);
        m_pLabelURL->setMaximumSize(80, QWIDGETSIZE_MAX);
        m_pLabelURL->setAlignment(eCaptionAlign);
        m_pGridLayout->addWidget(m_pLabelURL, 0, 0);
    }
    if (!m_pEditURL) {
        m_pEditURL = new (std::nothrow) QLineEditEx(m_pClientWnd);
        if (!m_pEditURL)
            return false;
        m_pEditURL->setObjectName(QStringLiteral("m_pEditURL"));
        m_pEditURL->setMinimumWidth(180);
        m_pGridLayout->addWidget(m_pEditURL, 0, 1);
        m_pEditURL->setFocus();
    }
    if (!m_pLabelTransmitMode) {
        m_pLabelTransmitMode = new (std::nothrow) TextLabel(m_pClientWnd);
        if (!m_pLabelTransmitMode)
            return false;
        m_pLabelTransmitMode->setObjectName(QStringLiteral("m_pLabelTransmitMode"));
        m_pLabelTransmitMode->setAlignment(eCaptionAlign);
        m_pGridLayout->addWidget(m_pLabelTransmitMode, 1, 0);
    }
    if (!m_pComboTransmitMode) {
        m_pComboTransmitMode = new (std::nothrow) QComboBoxEx(m_pClientWnd);
        if (!m_pComboTransmitMode)
            return false;
        m_pComboTransmitMode->setObjectName(QStringLiteral("m_pComboTransmitMode"));
        m_pComboTransmitMode->setMinimumSize(0, 24);
        m_pComboTransmitMode->setMaximumSize(QWIDGETSIZE_MAX, 24);
        m_pGridLayout->addWidget(m_pComboTransmitMode, 1, 1);
    }
    if (!m_pLabelPort) {
        m_pLabelPort = new (std::nothrow) TextLabel(m_pClientWnd);
        if (!m_pLabelPort)
            return false;
        m_pLabelPort->setObjectName(QStringLiteral("m_pLabelPort"));
        m_pLabelPort->setAlignment(eCaptionAlign);
        m_pGridLayout->addWidget(m_pLabelPort, 2, 0);
    }
    if (!m_pEditPort) {
        m_pEditPort = new (std::nothrow) QLineEditEx(m_pClientWnd);
        if (!m_pEditPort)
            return false;
        m_pEditPort->setObjectName(QStringLiteral("m_pEditPort"));
        // The validator is parented to the dialog and limits typed ports to kMinPort..kMaxPort.
        m_pEditPort->setValidator(new (std::nothrow)
                                      UrlProbe::StrictIntValidator(UrlProbe::kMinPort, UrlProbe::kMaxPort, this));
        m_pGridLayout->addWidget(m_pEditPort, 2, 1);
    }

    // Prevents the client window from being added to the main layout a second time on a repeated
    // call.
    if (m_pMainVLayout->indexOf(m_pClientWnd) < 0)
        m_pMainVLayout->addWidget(m_pClientWnd, 0);
    return true;
}

// Runs the base background set-up first and returns false only if that fails. It then hides the
// minimise, maximise and apply buttons.
bool InputURLDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    for (QWidget* pWidget : {static_cast<QWidget*>(GetMinButton()), static_cast<QWidget*>(GetMaxButton()),
                             static_cast<QWidget*>(GetApplyButton())}) {
        if (pWidget)
            pWidget->hide();
    }
    return true;
}

bool InputURLDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

// Applies the current language. Fonts use the parser's language family, which is empty when there
// is no parser. The title goes to both the title label and the window title. Each caption gets a
// colon, so the default URL caption reads "URL:".
bool InputURLDlg::ReTranslateUI(QWidget* pContent)
{
    Q_UNUSED(pContent);
    CustomDialog::ReTranslateUI(this);

    CLanguageParser* pParser = CLanguageParser::GetInstance();
    const QString strFamily = pParser ? pParser->CurrentLanguageTypeStr() : QString();

    // A weight of 50 is Qt 5's normal weight.
    QFont fontEdit(strFamily, 10, 50, false);
    for (QLineEditEx* pEdit : {m_pEditPort, m_pEditURL}) {
        if (pEdit)
            pEdit->setFont(fontEdit);
    }
    if (m_pComboTransmitMode)
        m_pComboTransmitMode->setFont(QFont(strFamily, 9, 50, false));

    const QString strTitle = UrlProbe::Text(kMsgTitle);
    if (GetTitleLabel())
        GetTitleLabel()->setText(strTitle);
    setWindowTitle(strTitle);

    const std::pair<TextLabel*, const UrlProbe::Message*> aCaptions[] = {
        {m_pLabelURL, &kMsgLabelURL},
        {m_pLabelTransmitMode, &kMsgLabelTransmitMode},
        {m_pLabelPort, &kMsgLabelPort},
    };
    for (const auto& caption : aCaptions) {
        if (!caption.first)
            continue;
        caption.first->SetFontCfg(kCaptionColour, strFamily, 12, false);
        caption.first->setText(UrlProbe::Text(*caption.second) + QLatin1Char(':'));
    }
    return true;
}

// The mode is the list index, so an empty list gives -1. The port goes through PortFromText, so
// under TCP or UDP the port box's text is ignored.
bool InputURLDlg::GetInput(QString& strAddress, int& nTransmitMode, int& nPort)
{
    if (!m_pEditURL || !m_pComboTransmitMode || !m_pEditPort)
        return false;
    strAddress = m_pEditURL->text();
    nTransmitMode = m_pComboTransmitMode->currentIndex();
    nPort = UrlProbe::PortFromText(m_pEditPort->text(), nTransmitMode);
    return true;
}

// Uses the library call table and the fixed time-out of kProbeTimeoutMs milliseconds.
int InputURLDlg::TestConnect(const QString& strAddress, int nTransmitMode, int nPort)
{
    return UrlProbe::Probe(strAddress, nTransmitMode, nPort, UrlProbe::kProbeTimeoutMs);
}

bool InputURLDlg::On_OK()
{
    QString strAddress;
    int nTransmitMode = 0;
    int nPort = 0;
    // The return of GetInput is not needed: if a widget is missing, the address stays empty and
    // the empty-address message is shown instead of a probe.
    GetInput(strAddress, nTransmitMode, nPort);

    if (const UrlProbe::Message* pMsg = UrlProbe::MessageForEntry(strAddress)) {
        ShowMessage(*pMsg);
        return false;
    }
    // Blocks for up to the probe time-out. Any non-zero result, including -1, keeps the dialog
    // open with its entries.
    const int nResult = TestConnect(strAddress, nTransmitMode, nPort);
    if (nResult != 0) {
        ShowMessage(UrlProbe::MessageForResult(nResult));
        return false;
    }
    return CustomDialog::On_OK();
}

bool InputURLDlg::On_TransmitModeChanged(int nIndex)
{
    if (!m_pLabelPort || !m_pEditPort || !m_pEditURL)
        return false;
    // Choosing HTTP always resets the port text to 80, replacing any port typed before the mode
    // was switched away.
    if (nIndex == UrlProbe::MODE_HTTP) {
        m_pLabelPort->show();
        m_pEditPort->show();
        m_pEditPort->setText(QStringLiteral("80"));
    } else {
        m_pLabelPort->hide();
        m_pEditPort->hide();
    }
    // Focus returns to the address box after every mode change.
    m_pEditURL->setFocus();
    return true;
}

void InputURLDlg::ShowMessage(const UrlProbe::Message& msg)
{
    // The box belongs to the window that opened the dialog, as every box of the program does.
    NonModalMessageBox::MsgBox(parentWidget(), UrlProbe::Text(msg), UrlProbe::Text(kMsgInformation));
}
