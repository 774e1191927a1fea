// The banner shown over the play area while files are dragged onto the main window: the icon of the
// layout a drop would give, "Drag the file here, expand to" and the layout's name. It takes no input
// at all, so drags and drops go through it to the main window below.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class TextLabel;

class AutoExpandWnd : public QDialog {
    Q_OBJECT
public:
    explicit AutoExpandWnd(QWidget* parent = nullptr);
    ~AutoExpandWnd() override;

    bool Init();
    bool ReTranslateUI();
    // 4, 9 or 16 with the highlighted or the normal background; any other type changes nothing.
    bool SetShowType(int nType, bool bHighlighted);
    int GetShowType() const { return m_nShowType; }

    // What is shown, for tests.
    QString ThumbPicture() const { return m_strThumbPicture; }
    QString BackgroundPicture() const { return m_strBkgPicture; }
    TextLabel* TextInfo1() const { return m_pLabelTextInfo1; }
    TextLabel* TextInfo2() const { return m_pLabelTextInfo2; }

protected:
    bool SetupUI();

private:
    int m_nShowType;
    QHBoxLayout* m_pOuterLayout;
    QLabel* m_pLabelBkg;
    QHBoxLayout* horizontalLayout;
    QLabel* m_pLabelThumb;
    TextLabel* m_pLabelTextInfo1;
    TextLabel* m_pLabelTextInfo2;
    QSpacerItem* m_pSpacer;
    QString m_strThumbPicture;
    QString m_strBkgPicture;
};
