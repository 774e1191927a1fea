// Asks for the decryption keys of encrypted recordings: one row per file (name, hidden key field,
// "Apply to all") above a hint. OK hands back path -> key as typed; Cancel keeps the map handed in.
#pragma once

#include "CustomDialog.h"

#include <QMap>
#include <QString>
#include <QVector>

class CSkinButton;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

// One row of the dialog; its widgets belong to the items container.
struct DecryptKeyItem {
    TextLabel* m_pLabelFileName = nullptr;
    QLineEditEx* m_pEditKey = nullptr;
    CSkinButton* m_pBtnApplyAll = nullptr;
    QString strFilePath;
};

// Why a typed key is refused.
enum EDecryptKeyCheck {
    DECRYPT_KEY_OK = 0,
    DECRYPT_KEY_EMPTY,
    DECRYPT_KEY_TOO_LONG,
};

class CGetDecryptKeyDlg : public CustomDialog {
    Q_OBJECT
public:
    // Longest key the playback library takes, in bytes of the key's 8-bit text.
    static constexpr int kMaxKeyBytes = 16;

    explicit CGetDecryptKeyDlg(QWidget* pParent = nullptr);
    ~CGetDecryptKeyDlg() override;

    // Builds the form; false when a part of it could not be allocated.
    bool Init();
    // The files to ask for (path -> key; the keys are not shown). Called once, after Init.
    void SetFiles(const QMap<QString, QString>& mapFileKeys);
    // Clears mapFileKeys and copies the dialog's map into it: after an accepted run every path maps
    // to a key that passed CheckKey, after a cancelled one the map as handed in.
    QMap<QString, QString>& GetKeys(QMap<QString, QString>& mapFileKeys) const;

    // A key as typed (nothing trimmed): empty, too long for the library's 16 bytes (measured in the
    // 8-bit text the key is handed on as, so non-ASCII characters count as what they become), or fine.
    static EDecryptKeyCheck CheckKey(const QString& strKey);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // The rows and the hint, for tests.
    const QVector<DecryptKeyItem>& GetItems() const { return m_vecItems; }
    QWidget* GetItemsContainer() const { return m_pItemsContainer; }
    TextLabel* GetWarningTextLabel() const { return m_pLabelWarningText; }

public Q_SLOTS:
    bool On_BtnApplyAllPressed(QAbstractButton* pButton);
    // Checks the rows in order and stops at the first refused key with a message; the dialog stays
    // open and the map is unchanged. Otherwise replaces the map and accepts.
    bool On_OK() override;
    bool On_Cancel() override;

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);
    // Rebuilds the rows from the map (none while it is empty) and sets the row and hint texts.
    void UpdateItems();
    // Follows the hint's width with its container's height.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void ClearItems();
    // The hint container as high as the wrapped hint needs at the container's width (at least 55).
    void FitWarningHeight();

    QMap<QString, QString> m_mapFileKeys;
    QVector<DecryptKeyItem> m_vecItems;
    QVBoxLayout* m_pVLayout = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_pItemsContainer = nullptr;
    QWidget* m_pWarningContainer = nullptr;
    QHBoxLayout* m_pWarningHLayout = nullptr;
    QLabel* m_pLabelWarningIcon = nullptr;
    TextLabel* m_pLabelWarningText = nullptr;
    QButtonGroup* m_pApplyAllBtnGroup = nullptr;
};
