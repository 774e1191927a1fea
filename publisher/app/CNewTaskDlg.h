// The common part of the three new-task dialogs: task name, optional source, protocol, the preview of
// the URL the task will have, the publish guard and the checks of what the user typed. Each dialog
// names its widgets, lays them out and keeps its own slot names; the rules live here once.
#pragma once

#include "CustomDialog.h"
#include "FluminoTypes.h"

#include <QString>
#include <QTimer>

class CSkinButton;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QVBoxLayout;
class TextLabel;

class CNewTaskDlg : public CustomDialog {
    Q_OBJECT
public:
    // What differs between the dialogs' forms besides their layouts.
    struct FormLayout {
        EFILEITEMTYPE eType;
        const char* pszTitleKey;
        const char* pszTitleDefault;
        const char* pszTaskNameKey; // the default task name, followed by the task number
        const char* pszTaskNameDefault;
        const char* pszProtocolKey;
        const char* pszUrlCaptionDefault;
        const char* pszSourceKey; // null: the dialog has no source field
        const char* pszSourceDefault;
        int nLabelWidth;
        int nRowHeight;
        bool bSkinnedCombo;
        // Object names (null: none).
        const char* pszNameLabelObject;
        const char* pszNameEditObject;
        const char* pszSourceLabelObject;
        const char* pszSourceEditObject;
        const char* pszProtocolLabelObject;
        const char* pszComboObject;
    };

    ~CNewTaskDlg() override;

    // Builds the dialog; false (with its widgets released) at the first step that fails.
    bool Init();
    // Prepares the dialog before it is shown: a new stream name, empty fields and the default name.
    virtual void ResetDlg();

    bool InitBkgs() override;

    // The URL a task of this dialog's kind gets for a protocol item (0 RTSP, 1 HLS) and stream name.
    QString PreviewUrl(int nComboIndex, const QString& strUrlTail) const;
    // Protocol item -> protocol code: 0 -> RTSP (2), 1 -> HLS (0).
    static int ProtocolCode(int nComboIndex);

    EFILEITEMTYPE GetType() const { return m_form.eType; }
    QString GetUrlTail() const { return m_strUrlTail; }
    int GetTaskIndex() const { return m_nTaskIndex; }
    bool IsPublishBlocked() const { return m_bExist; }
    QLineEditEx* GetNameEdit() const { return m_pLiEdName; }
    QLineEditEx* GetSourceEdit() const { return m_pLiEdSource; }
    TextLabel* GetNameTip() const { return m_pLabelNameTip; }
    TextLabel* GetSourceTip() const { return m_pLabelSourceTip; }
    QComboBox* GetProtocolCombo() const { return m_pCombo; }
    QLabel* GetUrlPreview() const { return m_pLabelUrl; }
    CSkinButton* GetPublishButton() const { return m_pBtnPublish; }
    CSkinButton* GetCancelDlgButton() const { return m_pBtnCancelDlg; }

Q_SIGNALS:
    // (kind, protocol code, task name as typed, source, stream name)
    void SigPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);

public Q_SLOTS:
    void OnCancel();
    void OnExistTimer();

protected:
    CNewTaskDlg(const FormLayout& form, QWidget* parent);

    // The dialog's own widgets and layout, and the connections to its named slots.
    virtual bool CreateOwnWidgets() { return true; }
    virtual bool CreateLayout() = 0;
    virtual bool ConnectOwnSlots() = 0;
    // The source handed on with the task.
    virtual QString SourceText() const;
    virtual void ReleaseOwnWidgets() {}

    // The shared steps behind the dialogs' named slots.
    void Publish();
    void UpdatePreview(int nComboIndex);
    void UpdatePreviewWith(const QString& strUrlTail);
    void ClearTips();

    // The four rows of the local-file and network-stream forms: name, source (plus pSourceExtra),
    // protocol, URL; the URL caption and preview are spaced like the other rows when bUrlRowSpaced.
    bool CreateRowsLayout(QWidget* pSourceExtra, bool bUrlRowSpaced);
    // A field's warning on a line of its own under the field, the field's row indented by nIndent.
    void AddTipRow(QBoxLayout* pColumn, int nIndent, int nGap, TextLabel* pTip) const;
    // Publish and cancel into the frame's button row; the frame parts the form does not use hidden.
    void PlaceButtons();

    CSkinButton* NewSkinButton(QWidget* parent, const char* pszKey, const QString& strDefault,
                               const QString& strPicture);
    void ReleaseWidgets();
    template <class T> static void DeleteAndClear(T*& pWidget)
    {
        delete pWidget;
        pWidget = nullptr;
    }

    const FormLayout m_form;
    int m_nLabelWidth = m_form.nLabelWidth; // the captions' column: the form's width, or a caption's if wider
    QString m_strUrlTail;
    int m_nTaskIndex = 1;
    QTimer m_timerTip;   // expiry clears the warnings; restarted by every warning
    QTimer m_timerExist; // expiry lifts the publish guard
    bool m_bExist = false;

    QLabel* m_pLabelName = nullptr;
    QLineEditEx* m_pLiEdName = nullptr;
    TextLabel* m_pLabelNameTip = nullptr;
    QLabel* m_pLabelSource = nullptr;
    QLineEditEx* m_pLiEdSource = nullptr;
    TextLabel* m_pLabelSourceTip = nullptr;
    QLabel* m_pLabelProtocol = nullptr;
    QComboBox* m_pCombo = nullptr;
    QLabel* m_pLabelUrlCaption = nullptr;
    QLabel* m_pLabelUrl = nullptr;
    CSkinButton* m_pBtnPublish = nullptr;
    CSkinButton* m_pBtnCancelDlg = nullptr;
    QVBoxLayout* m_pLayoutForm = nullptr;

private:
    bool CreateWidgets();
    bool ConnectWidgets();
    void ShowTip(TextLabel* pTip, const char* pszKey, const QString& strDefault);
};
