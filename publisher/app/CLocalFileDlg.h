// New task from a local file.
#pragma once

#include "CNewTaskDlg.h"

#include <QStringList>

#include <functional>

class CLocalFileDlg : public CNewTaskDlg {
    Q_OBJECT
public:
    // Asks for files: (parent, caption, folder, filter) -> the chosen paths, none when cancelled.
    using FileChooser = std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)>;

    explicit CLocalFileDlg(QWidget* parent = nullptr);

    void ReTranslateUI(QDialog* pDlg) override;

    // Replaces the file dialog (tests, or where no native dialog may be shown).
    void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    QString GetLastDir() const { return m_strLastDir; }
    CSkinButton* GetAddButton() const { return m_pBtnAdd; }

public Q_SLOTS:
    void OnPublish();
    // The first chosen file, empty when the choice was cancelled.
    QString OnAddFile();
    void OnChangedFilePath(const QString& strPath);
    void OnProtocolChanged(int nIndex);
    void OnTimerFilePath();

protected:
    bool CreateOwnWidgets() override;
    bool CreateLayout() override;
    bool ConnectOwnSlots() override;
    void ReleaseOwnWidgets() override;

private:
    QString m_strLastDir;
    CSkinButton* m_pBtnAdd = nullptr;
    FileChooser m_fileChooser;
};
