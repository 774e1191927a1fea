// The Open URL dialog: a stream address, how it is carried (TCP, UDP or HTTP) and, for HTTP, a port.
// OK probes the stream once through the stream client and accepts only when the stream opened.
#pragma once

#include "CustomDialog.h"
#include "TorreClient.h"

#include <QIntValidator>
#include <QString>

class QComboBoxEx;
class QGridLayout;
class QLineEditEx;
class QVBoxLayout;
class TextLabel;

// The rules of the dialog that need no widget: what may be probed, the probe itself, and which
// message a probe result gives.
namespace UrlProbe {

// Transmit modes: the indices of the dialog's list, the same codes the stream client and the saved
// playlist entries use.
enum ETransmitMode { MODE_TCP = 0, MODE_UDP = 1, MODE_HTTP = 2 };

constexpr int kMinPort = 0;
constexpr int kMaxPort = 65535;
// The only bound on how long OK blocks the dialog.
constexpr int kProbeTimeoutMs = 5000;

// A text of the dialog: its language key and the default shown when the table lacks the key.
struct Message {
    const char* pszKey;
    const char* pszDefault;
};

// The text of a message in the loaded language.
QString Text(const Message& msg);

// The port the entries stand for: the text read as a decimal number (0 when empty or not a
// number), and 0 for every mode but HTTP, which alone uses a port.
int PortFromText(const QString& strPort, int nTransmitMode);

// Whether an address/mode/port may be handed to the stream client at all: a non-empty address
// (blanks count), a known mode and a port within 0..65535.
bool IsProbeArgumentValid(const QString& strAddress, int nTransmitMode, int nPort);

// The message shown for an address that is refused before any probe, or null when there is none.
const Message* MessageForEntry(const QString& strAddress);

// The message for a probe result other than 0 (a result of 0 gets the general failure as well, so
// callers check for success first).
Message MessageForResult(int nResult);

// The address with the user name and password (everything before the host's '@') replaced by
// "***", so a log line never carries credentials.
QString MaskCredentials(const QString& strAddress);

// The stream-client calls the probe makes. LibraryCalls() gives the real client; tests hand in
// a recording stand-in to follow the handle's life.
struct ClientCalls {
    int (*pfnCreate)(const char* szUrl, int nReserved);
    int (*pfnSetTimeout)(int lHandle, int nTimeoutMs);
    int (*pfnSetTransmitMode)(int lHandle, int nTransmitMode, int nPort);
    int (*pfnOpen)(int lHandle, TRC_DataCallBack pfnData, void* pUser);
    int (*pfnClose)(int lHandle);
    int (*pfnDestroy)(int lHandle);
};
const ClientCalls& LibraryCalls();

// One synchronous connection set-up and tear-down, bounded by nTimeoutMs: 0 when the stream
// opened, -1 for a bad argument (nothing created) or a client that refused the set-up, else the
// client's open result. Every handle created is destroyed before it returns; a handle is closed
// only after an open was attempted. The address crosses as UTF-8.
int Probe(const QString& strAddress, int nTransmitMode, int nPort, int nTimeoutMs = kProbeTimeoutMs,
          const ClientCalls& calls = LibraryCalls());

// A QIntValidator whose values beyond the top are refused while typing (Qt 5 lets a value with no
// more digits than the top through as intermediate). Digits only: no sign, no group separators.
class StrictIntValidator : public QIntValidator {
public:
    StrictIntValidator(int nBottom, int nTop, QObject* pParent);
    State validate(QString& strInput, int& nPos) const override;
};

} // namespace UrlProbe

class InputURLDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit InputURLDlg(QWidget* parent = nullptr);
    ~InputURLDlg() override;

    // Builds the dialog; always true (a step that failed leaves its widgets missing, and the slots
    // and GetInput check for them).
    bool Init();

    // The entries as they stand: the address untrimmed, the mode (list index) and the port (0 but
    // for HTTP). False, with the outputs untouched, when a widget is missing.
    bool GetInput(QString& strAddress, int& nTransmitMode, int& nPort);

    // The probe of OK: 0 when the stream could be opened, -1 for a bad argument or a failed client
    // set-up, otherwise the client's error code. Blocks for at most the probe's time-out.
    int TestConnect(const QString& strAddress, int nTransmitMode, int nPort);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // The form, for callers and tests that drive it (null before Init).
    QLineEditEx* GetURLEdit() const { return m_pEditURL; }
    QComboBoxEx* GetTransmitModeCombo() const { return m_pComboTransmitMode; }
    QLineEditEx* GetPortEdit() const { return m_pEditPort; }
    TextLabel* GetURLLabel() const { return m_pLabelURL; }
    TextLabel* GetTransmitModeLabel() const { return m_pLabelTransmitMode; }
    TextLabel* GetPortLabel() const { return m_pLabelPort; }

public Q_SLOTS:
    // Empty address: message, no probe. Otherwise one probe; accepts only on success, else shows
    // the result's message and keeps the dialog open with its entries.
    bool On_OK() override;
    // HTTP shows the port row with "80"; the other modes hide it and keep its text.
    bool On_TransmitModeChanged(int nIndex);

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    bool ReTranslateUI(QWidget* pContent);

private:
    void ShowMessage(const UrlProbe::Message& msg);

    QVBoxLayout* m_pMainVLayout = nullptr;
    QWidget* m_pClientWnd = nullptr;
    QGridLayout* m_pGridLayout = nullptr;
    QLineEditEx* m_pEditPort = nullptr;
    QComboBoxEx* m_pComboTransmitMode = nullptr;
    TextLabel* m_pLabelURL = nullptr;
    TextLabel* m_pLabelTransmitMode = nullptr;
    TextLabel* m_pLabelPort = nullptr;
    QLineEditEx* m_pEditURL = nullptr;
};
