// The fisheye window's control panel: the mounting, display-mode and PTZ sections under their
// headers. It holds no logic: the window connects its widgets, assigns the group ids (the engine's
// mount codes, view ids and direction ids) and drives its look.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QVector>

class Headline;
class ProgressSlider;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

class OperatingArea : public QDialog {
    Q_OBJECT
public:
    explicit OperatingArea(QWidget* pParent = nullptr);
    ~OperatingArea() override;

    // A view button of a page: its id, its picture set and its text key.
    struct ViewButton {
        QPushButton* pBtn;
        int nView;
        const char* pszSet;
        const char* pszKey;
        const char* pszDefault;
    };
    // The view buttons of the page of a mount code (1 wall, 2 floor, 3 ceiling), view 0 first.
    const QVector<ViewButton>& ViewButtons(int nMount) const;
    // The display page of a mount code.
    static int PageOfMount(int nMount);

    Headline* m_headInstallStyle = nullptr;
    QLabel* m_labMountType = nullptr;
    QPushButton* btnShowInstallWidget = nullptr;
    QWidget* m_widgetInstall = nullptr;
    QPushButton* m_btnCeiling = nullptr;
    QPushButton* m_btnWall = nullptr;
    QPushButton* m_btnFloor = nullptr;

    Headline* m_headDisplayMode = nullptr;
    QLabel* m_labDisplayMode = nullptr;
    QPushButton* btnShowDisplayWidget = nullptr;
    QStackedWidget* m_widgetDisplay = nullptr;

    Headline* m_headPTZControl = nullptr;
    QLabel* m_labPTZControl = nullptr;
    QPushButton* btnShowCradleHeadWidget = nullptr;
    QWidget* m_widgetCradleHead = nullptr;
    QPushButton* m_btnLeftUp = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnRightUp = nullptr;
    QPushButton* m_btnLeft = nullptr;
    QPushButton* m_btnAutoCruise = nullptr;
    QPushButton* m_btnRight = nullptr;
    QPushButton* m_btnLeftDown = nullptr;
    QPushButton* m_btnDown = nullptr;
    QPushButton* m_btnRightDown = nullptr;
    QPushButton* m_btnEnlarge = nullptr;
    QLabel* m_labZoom = nullptr;
    QPushButton* m_btnShrink = nullptr;
    QLabel* m_labelCruiseSpeed = nullptr;
    ProgressSlider* m_sliderCruiseSpeed = nullptr;
    QLabel* m_labelCruiseSpeedNum = nullptr;
    QLabel* m_labelPanSpeed = nullptr;
    ProgressSlider* m_sliderPanSpeed = nullptr;
    QLabel* m_labelPanSpeedNum = nullptr;
    QLabel* m_labelTiltSpeed = nullptr;
    ProgressSlider* m_sliderTiltSpeed = nullptr;
    QLabel* m_labelTiltSpeedNum = nullptr;

    QButtonGroup* m_btnGInstallStyle = nullptr;
    QButtonGroup* m_btnGCeilingView = nullptr;
    QButtonGroup* m_btnGWallView = nullptr;
    QButtonGroup* m_btnGFloorView = nullptr;
    QButtonGroup* m_btnGPTZDirection = nullptr;

protected:
    // Keys that reach the panel end here: Escape and Enter never close it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetupUi();

    QVector<ViewButton> m_views[4]; // by mount code 1..3
};
