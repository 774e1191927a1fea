// The bar above the playlist: search by file name (keyword edit) or by absolute time (date-time edit),
// switched by two tab-like buttons. It only reads the input and emits signals; the playlist hides the
// entries that do not match.
#pragma once

#include <QWidget>

#include "VidarunTypes.h"

class CSkinButton;
class QDateTimeEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class PlayListSearchBar : public QWidget {
    Q_OBJECT
public:
    enum { SEARCH_MODE_NONE = -1, SEARCH_MODE_NAME = 0, SEARCH_MODE_TIME = 1 };

    explicit PlayListSearchBar(QWidget* pParent = nullptr);
    ~PlayListSearchBar() override;

    bool Init();
    bool SetupUI();
    bool InitBkgs();
    bool ReTranslateUI();
    bool ConnectSignals();
    bool SetSearchMode(int nMode);
    int GetSearchMode() const { return m_nSearchMode; }
    // Puts the cursor in the field of the mode shown, so that what is typed goes there at once.
    void FocusField();

    QLineEdit* GetNameEdit() const { return m_pEditSearchName; }
    QDateTimeEdit* GetTimeEdit() const { return m_pSearchTimeEdit; }
    QWidget* GetNameBar() const { return m_pSearchNameBar; }
    QWidget* GetTimeBar() const { return m_pSearchTimeBar; }
    CSkinButton* GetShowNameButton() const { return m_pBtnShowNameBar; }
    CSkinButton* GetShowTimeButton() const { return m_pBtnShowTimeBar; }
    CSkinButton* GetSearchNameButton() const { return m_pBtnSearchName; }
    CSkinButton* GetSearchTimeButton() const { return m_pBtnSearchTime; }

signals:
    void Sig_SearchByFileName(QString strKeywords);
    // The time lives only during the emission: connect directly.
    void Sig_SearchByGlobalTime(VIDR_SYSTEM_TIME* pTime);
    void Sig_SearchShowAllFiles();

public slots:
    bool On_ShowSearchNameBar();
    bool On_ShowSearchTimeBar();
    bool On_SearchByFileName();
    bool On_SearchByGlobalTime();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Esc in a field leaves it.
    void keyPressEvent(QKeyEvent* event) override;
    // A hidden field must not keep the keyboard.
    void hideEvent(QHideEvent* event) override;

private:
    // A field of the bar that holds the keyboard hands it to the window, whose hot keys act again.
    void LetGoOfKeyboard();

    QVBoxLayout* verticalLayout;
    QWidget* m_pSearchTitleBar;
    QHBoxLayout* horizontalLayout;
    CSkinButton* m_pBtnShowNameBar;
    CSkinButton* m_pBtnShowTimeBar;
    QWidget* m_pSearchNameBar;
    QHBoxLayout* horizontalLayout_2;
    QLineEdit* m_pEditSearchName;
    CSkinButton* m_pBtnSearchName;
    QWidget* m_pSearchTimeBar;
    QHBoxLayout* horizontalLayout_3;
    QDateTimeEdit* m_pSearchTimeEdit;
    CSkinButton* m_pBtnSearchTime;
    QLabel* m_pLabelBottomShadows;
    int m_nSearchMode;
};
