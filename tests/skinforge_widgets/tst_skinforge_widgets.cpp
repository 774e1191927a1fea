// Tests of the skinned dialog frame, the message boxes and the skinned widgets.

#include "CCustomSlider.h"
#include "CHotKeyEdit.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CustomDialog.h"
#include "MessageBoxes.h"
#include "QtTranslation.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"
#include "WindowPosition.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A dialog that records which hooks ran and can be told to fail one of them.
class RecordingDialog : public CustomDialog {
public:
    explicit RecordingDialog(QWidget* parent = nullptr) : CustomDialog(parent) {}

    // Names of the set-up hooks in the order they ran. A hook appends its name only after its base
    // version succeeded, so a base refusal leaves no entry for that hook.
    QStringList m_listCalls;
    // Name of the hook that should report failure after recording itself; empty means no hook
    // fails. It is compared against the literal hook names, so any other text fails nothing.
    QString m_strFailAt;
    // How many times each exit hook reached this override. Each count rises before the base runs,
    // whatever the base then returns, so dialogWaysOut can tell which button or call was routed to
    // which hook.
    int m_nOK = 0, m_nCancel = 0, m_nApply = 0, m_nExit = 0;

    // Base first: when the base refuses the dialog, return false before recording anything, which
    // dialogHooksNeedTheFrame checks through an empty call list. Otherwise record the call, then
    // fail only if told to.
    bool SetupUI(QDialog* pDlg) override
    {
        if (!CustomDialog::SetupUI(pDlg))
            return false;
        m_listCalls << "SetupUI";
        return m_strFailAt != "SetupUI";
    }
    // Returns nothing and so cannot stop InitDialog; it is recorded only when every earlier hook
    // succeeded, which makes it last in the "all succeed" row.
    void ReTranslateUI(QDialog* pDlg) override
    {
        CustomDialog::ReTranslateUI(pDlg);
        m_listCalls << "ReTranslateUI";
    }
    // Same pattern as SetupUI: a base failure returns before recording, and a requested failure
    // comes after the record.
    bool ConnectSignals() override
    {
        if (!CustomDialog::ConnectSignals())
            return false;
        m_listCalls << "ConnectSignals";
        return m_strFailAt != "ConnectSignals";
    }
    // A base failure, such as having no frame to style, returns before recording.
    bool InitBkgs() override
    {
        if (!CustomDialog::InitBkgs())
            return false;
        m_listCalls << "InitBkgs";
        return m_strFailAt != "InitBkgs";
    }
    // Counted before delegating, so the count rises even when the base's On_OK returns false.
    bool On_OK() override
    {
        ++m_nOK;
        return CustomDialog::On_OK();
    }
    bool On_Cancel() override
    {
        ++m_nCancel;
        return CustomDialog::On_Cancel();
    }
    bool On_Apply() override
    {
        ++m_nApply;
        return CustomDialog::On_Apply();
    }
    bool On_Exit() override
    {
        ++m_nExit;
        return CustomDialog::On_Exit();
    }
};

// Everything about a dialog's widget tree that a repeated set-up must leave alone.
QStringList Snapshot(QWidget* pRoot)
{
    // One line for the root's own style sheet, then one line per descendant. A repeated set-up
    // that adds a child, renames one or changes any widget's sheet makes the two lists differ.
    QStringList list;
    list << QString("root sheet=%1").arg(pRoot->styleSheet());
    // findChildren searches recursively by default, so parts nested inside the frame's containers
    // are covered. So are non-widget objects such as layouts, which get a line without a sheet.
    const QList<QObject*> children = pRoot->findChildren<QObject*>();
    for (QObject* pObj : children) {
        QString strLine = QString("%1 %2").arg(pObj->metaObject()->className(), pObj->objectName());
        if (auto* pWidget = qobject_cast<QWidget*>(pObj))
            strLine += " sheet=" + pWidget->styleSheet();
        list << strLine;
    }
    return list;
}

// Looks a key up in the string table that is loaded now. It passes <missing> as the fallback text,
// so a comparison against an absent key cannot pass by matching an empty string.
QString Lookup(const char* pszKey)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QStringLiteral("<missing>"));
    return str;
}

// Runs pAction as soon as a modal box of type T is active; a watchdog closes any modal box after 5 s so
// that a fault cannot hang the suite.
template <typename T> void WhenModal(std::function<void(T*)> action)
{
    // Both objects live on the heap because this function returns long before the box appears. The
    // lambda frees them on both of its exit paths.
    auto* pPoll = new QTimer;
    auto* pElapsed = new QElapsedTimer;
    pElapsed->start();
    // Captures by value, including the action, so the closure stays valid after this function and
    // its caller's frame have moved on.
    QObject::connect(pPoll, &QTimer::timeout, [pPoll, pElapsed, action]() {
        // qobject_cast skips modal widgets of any other type, so an unrelated dialog keeps the
        // poll running until the watchdog fires.
        if (auto* pBox = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Waits for visibility as well as modality, so the action never runs on a box that is
            // modal but not yet shown.
            if (pBox->isVisible()) {
                // The timer is stopped and its deletion deferred before the action runs. The
                // action may block or close the box, and the timer must not fire again meanwhile.
                // deleteLater is needed because this runs inside the timer's own signal.
                pPoll->stop();
                pPoll->deleteLater();
                delete pElapsed;
                action(pBox);
                return;
            }
        }
        // Watchdog: if no matching box appears within 5000 ms, the poll ends without running the
        // action. It closes whatever modal widget is active, so the blocking call returns and the
        // test's own flags report the failure.
        if (pElapsed->elapsed() > 5000) {
            pPoll->stop();
            pPoll->deleteLater();
            delete pElapsed;
            if (QWidget* pModal = QApplication::activeModalWidget())
                pModal->close();
        }
    });
    // Polls every 10 ms. The caller starts the poll before entering the blocking call that shows
    // the box, whose modal loop then delivers the timeouts.
    pPoll->start(10);
}

// A click that goes the way of a real one: through the window, where Qt drops input to blocked windows.
void ClickThroughWindow(QWidget* pWidget)
{
    // Maps the widget's centre into its top-level window and clicks the QWindow rather than the
    // widget. The event then passes Qt's modality checks like a real mouse click, which a click
    // sent to the widget directly would skip.
    QWidget* pWindow = pWidget->window();
    QWindow* pHandle = pWindow->windowHandle();
    // The window needs a native handle, so it must already be shown. A failed QVERIFY only returns
    // from this helper, and the caller carries on.
    QVERIFY(pHandle);
    const QPoint pt = pWidget->mapTo(pWindow, pWidget->rect().center());
    QTest::mouseClick(pHandle, Qt::LeftButton, Qt::NoModifier, pt);
}

// Builds a picture of horizontal bands stacked top to bottom, each nWidth by nBandHeight pixels in
// one colour. For example, 4 colours at 12 by 10 give a 12 by 40 picture, red in rows 0-9 and
// green in rows 10-19.
QPixmap BandStrip(const QList<QColor>& bands, int nWidth, int nBandHeight)
{
    // ARGB32 gives exact per-pixel colours, so CentrePixel can compare them for equality after
    // saving and loading.
    QImage img(nWidth, nBandHeight * bands.size(), QImage::Format_ARGB32);
    for (int i = 0; i < bands.size(); ++i) {
        for (int y = 0; y < nBandHeight; ++y) {
            for (int x = 0; x < nWidth; ++x)
                img.setPixelColor(x, i * nBandHeight + y, bands[i]);
        }
    }
    return QPixmap::fromImage(img);
}

QColor CentrePixel(QWidget* pWidget)
{
    // grab renders the widget off-screen, so this works whether or not the widget is exposed. For
    // a 12 by 10 button the pixel read is (6, 5), well inside the one strip the button draws.
    const QImage img = pWidget->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// How many pixels of the widget's rendering are close to clr.
int CountPixels(QWidget* pWidget, const QColor& clr)
{
    // Renders once, then scans every pixel.
    const QImage img = pWidget->grab().toImage();
    int nCount = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each channel must be within 39 of the target and alpha is ignored, so anti-aliased
            // text edges near the colour still count. Blended pixels far from it do not.
            if (qAbs(c.red() - clr.red()) < 40 && qAbs(c.green() - clr.green()) < 40
                && qAbs(c.blue() - clr.blue()) < 40)
                ++nCount;
        }
    }
    return nCount;
}

} // namespace

// QtTest runs the private slots in declaration order, calling cleanup after each test function and
// after every data row.
class TestSkinforgeWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void dialogHooksRunInOrder_data();
    void dialogHooksRunInOrder();
    void dialogHooksNeedTheFrame();
    void dialogSetUpTwiceAddsNothing();
    void dialogWaysOut_data();
    void dialogWaysOut();
    void dialogEscape_data();
    void dialogEscape();
    void dialogDragMovesWindow_data();
    void dialogDragMovesWindow();
    void dialogTextsFollowLanguage_data();
    void dialogTextsFollowLanguage();

    void nonModalBoxReturnsAtOnce();
    void nonModalBoxClickableUnderModalDialog();
    void customBoxResults_data();
    void customBoxResults();
    void popupsOpenWhereTheWindowIs_data();
    void popupsOpenWhereTheWindowIs();
    void windowMovedByTheProgramStays();

    void sliderReportsUserChanges_data();
    void sliderReportsUserChanges();

    void hotKeyValues_data();
    void hotKeyValues();
    void hotKeyRefusalRevertsToSavedKey();

    void skinButtonStates_data();
    void skinButtonStates();
    void skinButtonBadPicture();
    void stretchAndMergeButtons();

    void textLabelFontCfg_data();
    void textLabelFontCfg();

    void qtDialogsFollowLanguage_data();
    void qtDialogsFollowLanguage();
    void qtCatalogueMissing();

private:
    // One temporary folder for the whole run. It holds the pictures written by the button tests
    // and is the starting folder of the file choosers. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_tmpDir;
};

void TestSkinforgeWidgets::initTestCase()
{
    // Every later test depends on the folder and on the string table being loaded, so failing here
    // stops the run early.
    QVERIFY(m_tmpDir.isValid());
    QVERIFY(CLanguageParser::GetInstance());
    // Language 2 gives the English table, as dialogTextsFollowLanguage shows. cleanup loads it
    // again, so each test starts from the same strings.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
}

void TestSkinforgeWidgets::cleanup()
{
    // No box of one test may linger into the next.
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        // A box left by a failing test would otherwise still be found by the next test's scan of
        // top-level widgets.
        if (qobject_cast<SkinMessageBox*>(pWidget))
            delete pWidget;
    }
    // Undoes any language switch a test made, for both the program's string table and Qt's own
    // catalogue.
    CLanguageParser::GetInstance()->LoadStringFile(2);
    InstallQtTranslator(2);
    // An empty reader drops the stub installed by the window-position tests. Its lambda captures
    // that test's local window by reference, and it must never be called once that window is gone.
    SetWindowAreaReader({});
}

// ---------------------------------------------------------------------------------------------------
// CustomDialog

void TestSkinforgeWidgets::dialogHooksRunInOrder_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");

    // The order in which InitDialog must call the hooks. ReTranslateUI cannot fail, so there is no
    // row for it. Each failure row expects the calls up to and including the failing hook and none
    // after, e.g. mid(0, 2) gives SetupUI and InitBkgs.
    const QStringList all = {"SetupUI", "InitBkgs", "ConnectSignals", "ReTranslateUI"};
    QTest::newRow("all succeed") << QString() << true << all;
    QTest::newRow("SetupUI fails") << "SetupUI" << false << QStringList(all.mid(0, 1));
    QTest::newRow("InitBkgs fails") << "InitBkgs" << false << QStringList(all.mid(0, 2));
    QTest::newRow("ConnectSignals fails") << "ConnectSignals" << false << QStringList(all.mid(0, 3));
}

void TestSkinforgeWidgets::dialogHooksRunInOrder()
{
    QFETCH(QString, failAt);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);

    RecordingDialog dlg;
    dlg.m_strFailAt = failAt;
    // false as soon as any hook fails; the list below shows that no later hook ran.
    QCOMPARE(dlg.InitDialog(), result);
    QCOMPARE(dlg.m_listCalls, calls);
}

void TestSkinforgeWidgets::dialogHooksNeedTheFrame()
{
    // An override that calls the base first fails with it: the base refuses anything but its own
    // dialog, and wiring or styling a frame that was never built.
    RecordingDialog dlg;
    QDialog other;
    // A null dialog and a foreign QDialog are both refused.
    QVERIFY(!dlg.SetupUI(nullptr));
    QVERIFY(!dlg.SetupUI(&other));
    // With no frame built, styling and wiring fail too, so no override reaches its record step.
    QVERIFY(!dlg.InitBkgs());
    QVERIFY(!dlg.ConnectSignals());
    QVERIFY(dlg.m_listCalls.isEmpty());
    QVERIFY(!dlg.GetClientContainer());
    // The refused call left the foreign dialog without any child widgets.
    QVERIFY(other.findChildren<QWidget*>().isEmpty());
}

void TestSkinforgeWidgets::dialogSetUpTwiceAddsNothing()
{
    RecordingDialog dlg;
    // A full set-up once. The container sheet set next follows the order the callers use, so a
    // repeated base set-up that resets it would be seen.
    QVERIFY(dlg.InitDialog());
    // A dialog styles its own parts after the base, as the callers do.
    dlg.GetClientContainer()->setStyleSheet("#m_pClientContainer{\nbackground-color: rgb(255, 255, 255);\n}");
    // Taken after the dialog's own styling, so the comparison covers both the frame and what the
    // caller added.
    const QStringList before = Snapshot(&dlg);

    // Running each hook again on an already built dialog must neither create widgets nor touch any
    // sheet.
    QVERIFY(dlg.SetupUI(&dlg));
    QVERIFY(dlg.InitBkgs());
    QVERIFY(dlg.ConnectSignals());
    dlg.ReTranslateUI(&dlg);
    QCOMPARE(Snapshot(&dlg), before);

    // Wired once: one click reaches each hook once.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // If ConnectSignals had connected the buttons a second time, one click would reach On_Apply
    // twice and the count would be 2.
    QTest::mouseClick(dlg.GetApplyButton(), Qt::LeftButton);
    QCOMPARE(dlg.m_nApply, 1);
    // OK closes the dialog, so it is clicked last.
    QTest::mouseClick(dlg.GetOKButton(), Qt::LeftButton);
    QCOMPARE(dlg.m_nOK, 1);
}

void TestSkinforgeWidgets::dialogWaysOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("stillVisible");

    // A result of -1 means no result was set: Apply keeps the dialog open and leaves the preset -1
    // untouched.
    QTest::newRow("OK button") << "OK" << int(QDialog::Accepted) << false;
    QTest::newRow("Cancel button") << "Cancel" << int(QDialog::Rejected) << false;
    QTest::newRow("Apply button") << "Apply" << -1 << true;
    // The close control rejects like Cancel, but it is routed to On_Exit rather than On_Cancel, as
    // the counts below require.
    QTest::newRow("close control") << "Close" << int(QDialog::Rejected) << false;
    QTest::newRow("On_OK") << "On_OK" << int(QDialog::Accepted) << false;
    QTest::newRow("On_Cancel") << "On_Cancel" << int(QDialog::Rejected) << false;
    QTest::newRow("On_Exit") << "On_Exit" << int(QDialog::Rejected) << false;
}

void TestSkinforgeWidgets::dialogWaysOut()
{
    QFETCH(QString, way);
    QFETCH(int, result);
    QFETCH(bool, stillVisible);

    RecordingDialog dlg;
    QVERIFY(dlg.InitDialog());
    // -1 is neither Accepted nor Rejected, so a way out that sets no result can be told apart.
    dlg.setResult(-1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    if (way == "OK")
        QTest::mouseClick(dlg.GetOKButton(), Qt::LeftButton);
    else if (way == "Cancel")
        QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    else if (way == "Apply")
        QTest::mouseClick(dlg.GetApplyButton(), Qt::LeftButton);
    else if (way == "Close")
        QTest::mouseClick(dlg.GetCloseButton(), Qt::LeftButton);
    else if (way == "On_OK")
        QVERIFY(dlg.On_OK());
    else if (way == "On_Cancel")
        QVERIFY(dlg.On_Cancel());
    else if (way == "On_Exit")
        QVERIFY(dlg.On_Exit());

    QCOMPARE(dlg.result(), result);
    QCOMPARE(dlg.isVisible(), stillVisible);
    // Buttons reach the dialog's own overrides.
    QCOMPARE(dlg.m_nOK, way.endsWith("OK") ? 1 : 0);
    QCOMPARE(dlg.m_nCancel, way.endsWith("Cancel") ? 1 : 0);
    QCOMPARE(dlg.m_nApply, way == "Apply" ? 1 : 0);
    QCOMPARE(dlg.m_nExit, (way == "Close" || way == "On_Exit") ? 1 : 0);
}

void TestSkinforgeWidgets::dialogEscape_data()
{
    QTest::addColumn<bool>("allowEsc");
    QTest::addColumn<bool>("stillVisible");
    QTest::addColumn<int>("cancelCalls");

    // Escape is allowed by default: it closes through On_Cancel, called once, and gives Rejected.
    QTest::newRow("allowed (default)") << true << false << 1;
    QTest::newRow("SetAllowEscClose(false)") << false << true << 0;
}

void TestSkinforgeWidgets::dialogEscape()
{
    QFETCH(bool, allowEsc);
    QFETCH(bool, stillVisible);
    QFETCH(int, cancelCalls);

    RecordingDialog dlg;
    QVERIFY(dlg.InitDialog());
    if (!allowEsc)
        dlg.SetAllowEscClose(false);
    // open() shows the dialog window-modally and returns at once, so the key can be sent from this
    // function without a nested loop.
    dlg.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Set after the dialog is shown, so the last comparison can tell Rejected apart from no result
    // at all.
    dlg.setResult(-1);
    // With Escape allowed, the key goes through On_Cancel and rejects the dialog. With
    // SetAllowEscClose(false), no hook runs and the dialog stays open.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(dlg.isVisible(), stillVisible);
    QCOMPARE(dlg.m_nCancel, cancelCalls);
    QCOMPARE(dlg.result(), stillVisible ? -1 : int(QDialog::Rejected));
    // Escape pressed in a child widget travels up to the dialog the same way.
    auto* pEdit = new QLineEditEx(dlg.GetClientContainer());
    if (stillVisible) {
        pEdit->show();
        pEdit->setFocus();
        // Escape pressed with the edit focused must still leave the dialog open when Escape
        // closing is off.
        QTest::keyClick(pEdit, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
    }
}

void TestSkinforgeWidgets::dialogDragMovesWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("moves");

    // A drag on the title bar, its text or the button bar moves the window; the same drag on the
    // client area must not.
    QTest::newRow("title bar") << "title" << true;
    QTest::newRow("title text") << "titleLabel" << true;
    QTest::newRow("button bar") << "buttonBar" << true;
    QTest::newRow("client area") << "client" << false;
}

void TestSkinforgeWidgets::dialogDragMovesWindow()
{
    QFETCH(QString, where);
    QFETCH(bool, moves);

    RecordingDialog dlg;
    QVERIFY(dlg.InitDialog());
    dlg.GetTitleLabel()->setText("Drag me");
    // Fixed size and requested place. The place actually used is read back after showing, since
    // the window system may choose another.
    dlg.resize(300, 200);
    dlg.move(100, 100);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QPoint ptStart = dlg.pos();

    QWidget* pTarget = where == "title" ? dlg.GetTitleBarContainer()
        : where == "titleLabel"         ? static_cast<QWidget*>(dlg.GetTitleLabel())
        : where == "buttonBar"          ? dlg.GetButtonBar()
                                        : dlg.GetClientContainer();
    // A point of the target that no child widget covers.
    const QPoint ptLocal = where == "buttonBar" ? QPoint(5, 5) : pTarget->rect().center();
    const QPoint ptGlobal = pTarget->mapToGlobal(ptLocal);
    const QPoint delta(30, 20);

    // Sends events straight to the target, converting each global point to local. The drag code
    // then sees the same global points a real drag would give.
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, pTarget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &ev);
    };
    // Press, then moves halfway and the full way with the button held, then release at the end
    // point.
    send(QEvent::MouseButtonPress, ptGlobal, Qt::LeftButton, Qt::LeftButton);
    // Two steps: whether the handler tracks from the press or from the previous move, the window
    // must end exactly (30, 20) from where it started.
    send(QEvent::MouseMove, ptGlobal + delta / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, ptGlobal + delta, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, ptGlobal + delta, Qt::LeftButton, Qt::NoButton);
    // A move without the button after the release does nothing.
    send(QEvent::MouseMove, ptGlobal + delta * 2, Qt::NoButton, Qt::NoButton);

    // A moving target ends at ptStart + (30, 20). The move after the release must add nothing,
    // since without it the window would be (60, 40) away.
    QCOMPARE(dlg.pos(), moves ? ptStart + delta : ptStart);
}

void TestSkinforgeWidgets::dialogTextsFollowLanguage_data()
{
    QTest::addColumn<int>("language");
    // The language numbers LoadStringFile takes in this suite: 2 gives the English table and 1 the
    // Chinese one.
    QTest::newRow("English") << 2;
    QTest::newRow("Chinese") << 1;
}

void TestSkinforgeWidgets::dialogTextsFollowLanguage()
{
    QFETCH(int, language);
    // Loaded before the dialog is built, since InitDialog sets the texts through ReTranslateUI.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));

    RecordingDialog dlg;
    QVERIFY(dlg.InitDialog());
    // Button texts and tool tips must equal the table's strings exactly. A key missing from the
    // table gives <missing> here and fails the comparison.
    QCOMPARE(dlg.GetOKButton()->text(), Lookup("IDS_Global_OK"));
    QCOMPARE(dlg.GetCancelButton()->text(), Lookup("IDS_Global_Cancel"));
    QCOMPARE(dlg.GetApplyButton()->text(), Lookup("IDS_Global_Apply"));
    QCOMPARE(dlg.GetCloseButton()->toolTip(), Lookup("IDS_Global_Close"));
    QCOMPARE(dlg.GetMinButton()->toolTip(), Lookup("IDS_MainWnd_Minimize"));
    QCOMPARE(dlg.GetMaxButton()->toolTip(), Lookup("IDS_MainWnd_Maximize"));
    if (language == 2) {
        QCOMPARE(dlg.GetOKButton()->text(), QString("OK"));
        QCOMPARE(dlg.GetCancelButton()->text(), QString("Cancel"));
    } else {
        // The keys exist in the Chinese table: no English default shows.
        QVERIFY(dlg.GetOKButton()->text() != "OK");
        QVERIFY(dlg.GetCancelButton()->text() != "Cancel");
        QVERIFY(dlg.GetApplyButton()->text() != "Apply");
    }
    // The title label's font family follows the current language's type string.
    QCOMPARE(dlg.GetTitleLabel()->font().family(), CLanguageParser::GetInstance()->CurrentLanguageTypeStr());
}

// ---------------------------------------------------------------------------------------------------
// Message boxes

void TestSkinforgeWidgets::nonModalBoxReturnsAtOnce()
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // Returns 1 at once, without waiting for the user. The box remains open as a child of main.
    QCOMPARE(NonModalMessageBox::MsgBox(&main, "The body text", "The title"), 1);
    // A guarded pointer, since the box deletes itself once dismissed.
    QPointer<NonModalMessageBox> pBox = main.findChild<NonModalMessageBox*>();
    QVERIFY(pBox);
    QVERIFY(pBox->isVisible());
    QVERIFY(!pBox->isModal());
    QCOMPARE(pBox->GetTitleLabel()->text(), QString("The title"));
    QCOMPARE(pBox->GetTextLabel()->text(), QString("The body text"));
    QCOMPARE(pBox->windowTitle(), QString("The title"));
    // A plain notice: no Cancel or minimise control, only OK and the close control.
    QVERIFY(!pBox->GetCancelButton()->isVisible());
    QVERIFY(pBox->GetCloseButton()->isVisible());
    QVERIFY(!pBox->GetMinButton()->isVisible());

    // Dismissed, it goes away by itself.
    QTest::mouseClick(pBox->GetOKButton(), Qt::LeftButton);
    // QTRY_VERIFY keeps the event loop running until its timeout, which lets a deferred deletion
    // run.
    QTRY_VERIFY(pBox.isNull());
}

void TestSkinforgeWidgets::nonModalBoxClickableUnderModalDialog()
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // A modal dialog over main. While its exec runs, input to main's window is blocked.
    QDialog modal(&main);
    modal.resize(200, 100);

    // Results are kept in flags and checked after exec returns, because a failed check inside the
    // lambda would only return from the lambda.
    bool bShown = false, bClosedByClick = false, bOwnedByModal = false;
    QString strTitle, strText;
    // A zero delay queues this until modal.exec() runs its own event loop, when main is already
    // blocked.
    QTimer::singleShot(0, &modal, [&]() {
        // Parented to the main window, which the running modal dialog blocks.
        NonModalMessageBox::MsgBox(&main, "Key is empty", "Information");
        NonModalMessageBox* pBox = nullptr;
        // The box is a separate top-level window, so it is searched for there. The last visible
        // one found is taken.
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<NonModalMessageBox*>(pWidget); p && p->isVisible())
                pBox = p;
        }
        if (pBox) {
            bShown = true;
            strTitle = pBox->GetTitleLabel()->text();
            strText = pBox->GetTextLabel()->text();
            // The test expects the box to be reparented to the running modal dialog. In Qt a
            // window whose parent is the modal dialog is not blocked by that dialog, which is what
            // lets the click through the window below land.
            bOwnedByModal = pBox->parentWidget() == &modal;
            QPointer<NonModalMessageBox> guard(pBox);
            if (!QTest::qWaitForWindowExposed(pBox))
                qWarning("box not exposed");
            // Sent through the window, so Qt would drop the click if the box were blocked.
            ClickThroughWindow(pBox->GetOKButton());
            // Gives the box time to hide or delete itself after the click.
            QTest::qWait(20);
            bClosedByClick = guard.isNull() || !guard->isVisible();
        }
        // Always ends the modal loop, whether or not a box was found.
        modal.reject();
    });
    QTimer::singleShot(5000, &modal, &QDialog::reject); // watchdog
    modal.exec();

    QVERIFY(bShown);
    QCOMPARE(strTitle, QString("Information"));
    QCOMPARE(strText, QString("Key is empty"));
    QVERIFY(bOwnedByModal);
    QVERIFY2(bClosedByClick, "the box did not take the click while the modal dialog ran");
}

void TestSkinforgeWidgets::customBoxResults_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");

    // Style 2 shows a Cancel button and style 0 does not, as checked after the call. The result is
    // 1 for accepting and 0 for every way of declining, Escape and the close control included.
    QTest::newRow("question, OK") << 2 << "OK" << 1;
    QTest::newRow("question, Cancel") << 2 << "Cancel" << 0;
    QTest::newRow("question, Escape") << 2 << "Escape" << 0;
    QTest::newRow("question, close control") << 2 << "Close" << 0;
    // Enter accepts, like OK.
    QTest::newRow("question, Enter") << 2 << "Enter" << 1;
    QTest::newRow("information, OK") << 0 << "OK" << 1;
    QTest::newRow("information, Escape") << 0 << "Escape" << 0;
}

void TestSkinforgeWidgets::customBoxResults()
{
    QFETCH(int, style);
    QFETCH(QString, action);
    QFETCH(int, expected);

    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QString strTitle, strText;
    bool bCancelVisible = false, bActed = false;
    // Registered before MsgBox because MsgBox blocks until the box closes. The poll's timeouts run
    // inside the box's modal loop.
    WhenModal<CustomMessageBox>([&](CustomMessageBox* pBox) {
        strTitle = pBox->GetTitleLabel()->text();
        strText = pBox->GetTextLabel()->text();
        bCancelVisible = pBox->GetCancelButton()->isVisible();
        bActed = true;
        // Clicks go through the window so that modality is honoured; the keys are sent to the box
        // directly.
        if (action == "OK")
            ClickThroughWindow(pBox->GetOKButton());
        else if (action == "Cancel")
            ClickThroughWindow(pBox->GetCancelButton());
        else if (action == "Close")
            ClickThroughWindow(pBox->GetCloseButton());
        else if (action == "Escape")
            QTest::keyClick(pBox, Qt::Key_Escape);
        else if (action == "Enter")
            QTest::keyClick(pBox, Qt::Key_Return);
    });
    // Blocks until the action or the watchdog closes the box.
    const int nResult = CustomMessageBox::MsgBox(&main, "Clear the list?", "Hint", style);

    // If this is false, the watchdog closed the box, and the result would come from that close
    // rather than from the action.
    QVERIFY(bActed);
    QCOMPARE(nResult, expected);
    QCOMPARE(strTitle, QString("Hint"));
    QCOMPARE(strText, QString("Clear the list?"));
    QCOMPARE(bCancelVisible, style == 2);
    // The box is gone from main's children once MsgBox returns.
    QVERIFY(main.findChildren<CustomMessageBox*>().isEmpty()); // nothing left behind
}

void TestSkinforgeWidgets::popupsOpenWhereTheWindowIs_data()
{
    QTest::addColumn<QString>("kind");
    // "dialog" and "box" must centre on the window's real place. "menu" and "placed" are
    // positioned by the caller through mapToGlobal.
    QTest::newRow("dialog centring itself") << "dialog";
    QTest::newRow("message box") << "box";
    QTest::newRow("menu placed by its caller") << "menu";
    QTest::newRow("dialog placed by its caller") << "placed";
}

// The window manager has the window at 400,250 while Qt still believes 0,0 (as openbox leaves a frameless
// window after a file dialog): each pop-up must open where the window is, not at the screen's corner.
void TestSkinforgeWidgets::popupsOpenWhereTheWindowIs()
{
    QFETCH(QString, kind);
    const QPoint ptReal(400, 250);
    QWidget main;
    // Frameless, as in the case this test reproduces.
    main.setWindowFlags(Qt::FramelessWindowHint);
    main.setGeometry(0, 0, 360, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Precondition of the scenario: before the guard runs, Qt maps the window's origin to 0,0.
    QCOMPARE(main.mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
    // Stub reader: it reports an area only for main, at ptReal with main's size, and declines
    // every other window so the pop-ups' own places are never overridden.
    SetWindowAreaReader([&](QWidget* pWindow, QRect* prcArea) {
        if (pWindow != &main)
            return false;
        *prcArea = QRect(ptReal, main.size());
        return true;
    });
    InstallWindowPositionGuard(qApp);
    InstallWindowPositionGuard(qApp); // once is enough: a second call adds no second filter
    const QRect rcReal(ptReal, main.size());

    // Declared after main, so it is destroyed first and deletes the pop-up while main, its parent,
    // still exists.
    std::unique_ptr<QWidget> pPopup;
    // Left as the null point for the centring kinds. The check below uses isNull to choose between
    // the centring test and exact placement.
    QPoint ptExpectedTopLeft;
    if (kind == "dialog") {
        auto* pDlg = new QDialog(&main);
        pDlg->resize(120, 80);
        pPopup.reset(pDlg);
        pDlg->show();
    } else if (kind == "box") {
        // The box is found as main's child; from here the unique_ptr deletes it at the end of the
        // test.
        QCOMPARE(NonModalMessageBox::MsgBox(&main, "Over the window", "Title"), 1);
        auto* pBox = main.findChild<NonModalMessageBox*>();
        QVERIFY(pBox);
        pPopup.reset(pBox);
    } else if (kind == "menu") {
        auto* pMenu = new QMenu(&main);
        pMenu->addAction("One");
        pMenu->addAction("Two");
        pPopup.reset(pMenu);
        // Placed by its caller from where Qt believes the window is.
        pMenu->popup(main.mapToGlobal(QPoint(10, 20)));
        // The caller computed (10, 20) from Qt's stale 0,0, so the guard must shift the menu by
        // the true offset: 400 + 10 = 410 and 250 + 20 = 270.
        ptExpectedTopLeft = ptReal + QPoint(10, 20);
    } else {
        auto* pDlg = new QDialog(&main, Qt::FramelessWindowHint);
        pDlg->resize(100, 60);
        pPopup.reset(pDlg);
        pDlg->move(main.mapToGlobal(QPoint(30, 40)));
        pDlg->show();
        // By the same reasoning, 400 + 30 = 430 and 250 + 40 = 290.
        ptExpectedTopLeft = ptReal + QPoint(30, 40);
    }
    QVERIFY(QTest::qWaitForWindowExposed(pPopup.get()));
    // The frame geometry is compared, so any frame the window system adds counts as part of the
    // pop-up.
    const QRect rcPopup = pPopup->frameGeometry();
    if (ptExpectedTopLeft.isNull()) {
        // Centring allows 2 px either way. For example, main at 400,250 with size 360 by 300 has a
        // QRect centre of (579, 399), and the pop-up's centre must fall within 2 px of it.
        const QPoint ptOff = rcPopup.center() - rcReal.center();
        QVERIFY2(qAbs(ptOff.x()) <= 2 && qAbs(ptOff.y()) <= 2,
                 qPrintable(QString("centred %1,%2 off the window").arg(ptOff.x()).arg(ptOff.y())));
    } else {
        QCOMPARE(rcPopup.topLeft(), ptExpectedTopLeft);
    }
    // Qt's idea of the window agrees with the window system's again.
    QCOMPARE(main.mapToGlobal(QPoint(0, 0)), ptReal);
}

// The program has just moved its window and the window manager has not carried the move out: the server
// still reports the old place. That answer is older than Qt's, and must not move the window back.
void TestSkinforgeWidgets::windowMovedByTheProgramStays()
{
    // Installed before the window shows, as the existing note says. Because it is
    // application-wide, the earlier install in the previous test has the same effect.
    InstallWindowPositionGuard(qApp); // before the window shows, as the programs do
    QWidget main;
    main.setWindowFlags(Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 360, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The window system reports a move through the window's position signals.
    QSignalSpy reported(main.windowHandle(), &QWindow::xChanged);
    main.move(150, 120);
    // The first move is confirmed before the stub is installed, so the server and Qt agree on
    // 150,120.
    QVERIFY(reported.wait(5000));
    // Captured by reference, so the later change to 320,240 is seen by the stub.
    QPoint ptServer(150, 120);
    SetWindowAreaReader([&](QWidget* pWindow, QRect* prcArea) {
        if (pWindow != &main)
            return false;
        *prcArea = QRect(ptServer, main.size());
        return true;
    });

    // Qt now holds 300,200 while the stub still reports the old 150,120.
    main.move(300, 200);
    // Asked in the same turn, before the move is reported back.
    QCOMPARE(ResyncWindowPosition(&main), QPoint());
    QCOMPARE(main.geometry().topLeft(), QPoint(300, 200));

    // Once the move is reported, the server's answer counts again.
    QVERIFY(reported.wait(5000));
    // After the report, the server is made to disagree: 320,240 against Qt's 300,200.
    ptServer = QPoint(320, 240);
    // The returned offset is the server's place minus Qt's, (320 - 300, 240 - 200) = (20, 40), and
    // the window's geometry is moved to the server's place.
    QCOMPARE(ResyncWindowPosition(&main), QPoint(20, 40));
    QCOMPARE(main.geometry().topLeft(), ptServer);
}

// ---------------------------------------------------------------------------------------------------
// CCustomSlider

void TestSkinforgeWidgets::sliderReportsUserChanges_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("expected"); // -1 stands for "the value at the far end"

    // Each list holds the values Sig_ChangeValue carries, in order. A click on the handle still
    // reports 50 although the value did not change, and a change made by code reports nothing. The
    // drag row's list is unused because that branch checks on its own and returns.
    QTest::newRow("click on the handle, value unchanged") << "clickHandle" << QList<int>{50};
    QTest::newRow("click on the groove jumps") << "clickEnd" << QList<int>{-1};
    QTest::newRow("drag the handle") << "drag" << QList<int>{};
    QTest::newRow("value set by code") << "setValue" << QList<int>{};
    QTest::newRow("arrow key") << "key" << QList<int>{51};
}

void TestSkinforgeWidgets::sliderReportsUserChanges()
{
    QFETCH(QString, gesture);
    QFETCH(QList<int>, expected);

    CCustomSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.resize(200, 24);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    // Created after the initial setValue(50), so that change is not counted.
    QSignalSpy spy(&slider, &CCustomSlider::Sig_ChangeValue);

    // Rebuilds the style option the slider paints with, so subControlRect places the handle where
    // the current style draws it for value 50.
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = slider.orientation();
    opt.minimum = slider.minimum();
    opt.maximum = slider.maximum();
    opt.sliderPosition = slider.sliderPosition();
    opt.sliderValue = slider.value();
    opt.subControls = QStyle::SC_All;
    const QPoint ptHandle =
        slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider).center();
    // Two pixels in from the right edge, past the handle at mid-range, so the click lands on the
    // groove.
    const QPoint ptEnd(slider.width() - 2, slider.height() / 2);

    if (gesture == "clickHandle") {
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, ptHandle);
        QCOMPARE(slider.value(), 50);
    } else if (gesture == "clickEnd") {
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, ptEnd);
        // Where the far end maps depends on the style's groove geometry, so only a value above 90
        // is required. The expected list then takes the actual value.
        QVERIFY(slider.value() > 90);
        expected = {slider.value()};
    } else if (gesture == "drag") {
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, ptHandle);
        // Moves are sent as events with the left button held, 10 px at a time up to 40 px to the
        // right of the handle.
        for (int dx = 10; dx <= 40; dx += 10) {
            QMouseEvent ev(QEvent::MouseMove, ptHandle + QPoint(dx, 0), slider.mapToGlobal(ptHandle + QPoint(dx, 0)),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&slider, &ev);
        }
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, ptHandle + QPoint(40, 0));
        QVERIFY(slider.value() > 50);
        // Every drag step that moved the value, then the release with the final value.
        QVERIFY(spy.count() >= 2);
        QCOMPARE(spy.last().at(0).toInt(), slider.value());
        // The last two signals both carry the final value: one from the last drag step that moved
        // it and one from the release.
        QCOMPARE(spy.at(spy.count() - 2).at(0).toInt(), slider.value());
        return;
    } else if (gesture == "setValue") {
        slider.setValue(70);
    } else if (gesture == "key") {
        slider.setFocus();
        // With focus, the Right arrow steps by QSlider's single step, 1 by default, giving 51 and
        // one signal.
        QTest::keyClick(&slider, Qt::Key_Right);
    }

    QList<int> got;
    for (const QList<QVariant>& args : spy)
        got << args.at(0).toInt();
    QCOMPARE(got, expected);
}

// ---------------------------------------------------------------------------------------------------
// CHotKeyEdit

void TestSkinforgeWidgets::hotKeyValues_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected"); // 0: the press changes nothing
    QTest::addColumn<QString>("text");

    const int ctrl = int(Qt::ControlModifier);
    // The default hot-key table, as the settings keep it.
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << 67108943 << "Ctrl+O";
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << 67108932 << "Ctrl+D";
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << 67108949 << "Ctrl+U";
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << 32 << "Space";
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << 67108947 << "Ctrl+S";
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 16777236 << "Right";
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 16777234 << "Left";
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << 83886100 << "Ctrl+Right";
    QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << 83886098 << "Ctrl+Left";
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 16777235 << "Up";
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 16777237 << "Down";
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << 67108939 << "Ctrl+K";
    QTest::newRow("F11") << int(Qt::Key_F11) << 0 << 16777274 << "F11";
    // Other combinations.
    QTest::newRow("arrow with the keypad bit") << int(Qt::Key_Right) << int(Qt::KeypadModifier) << 16777236 << "Right";
    // With Alt or Ctrl held, a keypad digit is accepted, and only the modifier bit and the key
    // code remain.
    QTest::newRow("Alt+keypad 5") << int(Qt::Key_5) << int(Qt::AltModifier | Qt::KeypadModifier)
                                  << (0x08000000 | int(Qt::Key_5)) << "Alt+5";
    QTest::newRow("Ctrl+keypad 1") << int(Qt::Key_1) << (ctrl | int(Qt::KeypadModifier))
                                   << (0x04000000 | int(Qt::Key_1)) << "Ctrl+1";
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << (ctrl | int(Qt::ShiftModifier))
                                  << (0x04000000 | 0x02000000 | int(Qt::Key_A)) << "Ctrl+Shift+A";
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << (0x08000000 | int(Qt::Key_F4)) << "Alt+F4";
    QTest::newRow("Escape is a key like any other") << int(Qt::Key_Escape) << 0 << int(Qt::Key_Escape) << "Esc";
    // A modifier pressed alone keeps the start text Ctrl+Q and emits nothing.
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << ctrl << 0 << "Ctrl+Q";
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 0 << "Ctrl+Q";
    // A digit without Ctrl or Alt is refused with the number notice, whether or not keypad or
    // Shift is set.
    QTest::newRow("digit alone") << int(Qt::Key_7) << 0 << 0 << "<number>";
    QTest::newRow("keypad digit alone") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0 << "<number>";
    QTest::newRow("Shift+digit") << int(Qt::Key_7) << int(Qt::ShiftModifier) << 0 << "<number>";
    // Keys without a hot-key form are refused with the unsupported notice.
    QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << 0 << 0 << "<unsupported>";
    QTest::newRow("unknown key") << int(Qt::Key_unknown) << 0 << 0 << "<unsupported>";
    // Pressing the combination already held emits nothing. Here, as in the other refusal rows,
    // expected 0 means no change, not a key whose value is 0.
    QTest::newRow("the key it shows") << int(Qt::Key_Q) << ctrl << 0 << "Ctrl+Q";
}

void TestSkinforgeWidgets::hotKeyValues()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    QFETCH(QString, text);

    CHotKeyEdit edit;
    // Every row starts from Ctrl+Q, the text the refusal rows expect to remain.
    const int nStart = 0x04000000 | Qt::Key_Q;
    edit.SetKey(nStart);
    QCOMPARE(edit.text(), QString("Ctrl+Q"));
    edit.show();
    edit.setFocus();
    QSignalSpy spy(&edit, &CHotKeyEdit::Sig_NewHotKey);

    // Sent as a raw QKeyEvent, so modifiers such as KeypadModifier reach the widget exactly as the
    // row gives them.
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(&edit, &press);

    // The notices come from the table (a missing key would show the built-in default instead).
    if (text == "<unsupported>")
        QVERIFY(CLanguageParser::FindString("IDS_HotKeyEdit_UnSupport", text, QString()));
    if (text == "<number>")
        QVERIFY(CLanguageParser::FindString("IDS_HotKeyEdit_Number", text, QString()));
    QCOMPARE(edit.text(), text);
    // Refused presses: no signal, and both the current and the saved key are still Ctrl+Q.
    if (expected == 0) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(edit.GetKey(), nStart);
        QCOMPARE(edit.GetSaveKey(), nStart);
        return;
    }
    QCOMPARE(spy.count(), 1);
    // Sig_NewHotKey carries the sender, the new key and the previous key.
    QCOMPARE(spy.at(0).at(0).value<CHotKeyEdit*>(), &edit);
    QCOMPARE(spy.at(0).at(1).toInt(), expected);
    QCOMPARE(spy.at(0).at(2).toInt(), nStart);
    QCOMPARE(edit.GetKey(), expected);
    QCOMPARE(edit.GetCurKey(), expected);
    QCOMPARE(edit.GetSaveKey(), expected); // nobody refused it
    // The static conversion gives the same value the widget stored.
    QCOMPARE(CHotKeyEdit::KeyFromPress(qtKey, Qt::KeyboardModifiers(modifiers)), expected);
}

void TestSkinforgeWidgets::hotKeyRefusalRevertsToSavedKey()
{
    // Two fields as the settings page wires them: a combination another field shows is refused.
    CHotKeyEdit editOpen, editStop;
    const int nCtrlO = 0x04000000 | Qt::Key_O, nCtrlS = 0x04000000 | Qt::Key_S, nCtrlP = 0x04000000 | Qt::Key_P;
    editOpen.SetKey(nCtrlO);
    editStop.SetKey(nCtrlS);
    QList<CHotKeyEdit*> fields{&editOpen, &editStop};
    for (CHotKeyEdit* pField : fields) {
        // Refusal rule: if another field already holds the new key, SetSaveKey puts the sender
        // back to its saved key. The lambda holds fields by reference, which is valid because both
        // fields and the list live until this function returns.
        connect(pField, &CHotKeyEdit::Sig_NewHotKey, this, [&fields](CHotKeyEdit* pSender, int nKey, int) {
            for (CHotKeyEdit* pOther : fields) {
                if (pOther != pSender && pOther->GetCurKey() == nKey)
                    pSender->SetSaveKey();
            }
        });
    }

    // Ctrl+O clashes with editOpen, so editStop returns to Ctrl+S in both value and text. editOpen
    // itself is untouched.
    QTest::keyClick(&editStop, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(editStop.GetKey(), nCtrlS);
    QCOMPARE(editStop.text(), QString("Ctrl+S"));
    QCOMPARE(editOpen.GetKey(), nCtrlO);

    // An accepted key becomes the one a later refusal returns to.
    QTest::keyClick(&editStop, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(editStop.GetKey(), nCtrlP);
    QTest::keyClick(&editStop, Qt::Key_O, Qt::ControlModifier);
    // Ctrl+O is refused again, and editStop returns to Ctrl+P, the key accepted last, rather than
    // to Ctrl+S.
    QCOMPARE(editStop.GetKey(), nCtrlP);
    QCOMPARE(editStop.GetSaveKey(), nCtrlP);
}

// ---------------------------------------------------------------------------------------------------
// Picture buttons

void TestSkinforgeWidgets::skinButtonStates_data()
{
    QTest::addColumn<bool>("noDisabled");
    QTest::addColumn<bool>("noHover");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("band"); // index of the strip that must show

    // Four strips: normal 0, hover 1, pressed 2, disabled 3.
    QTest::newRow("4 strips, normal") << false << false << "normal" << 0;
    QTest::newRow("4 strips, hover") << false << false << "hover" << 1;
    QTest::newRow("4 strips, pressed") << false << false << "pressed" << 2;
    // Selected shares the pressed strip.
    QTest::newRow("4 strips, selected") << false << false << "selected" << 2;
    QTest::newRow("4 strips, disabled") << false << false << "disabled" << 3;
    // Without a disabled strip: normal 0, hover 1, pressed 2; disabled shows normal.
    QTest::newRow("no disabled, hover") << true << false << "hover" << 1;
    QTest::newRow("no disabled, selected") << true << false << "selected" << 2;
    QTest::newRow("no disabled, disabled") << true << false << "disabled" << 0;
    // Without a hover strip: normal 0, pressed 1, disabled 2; hover shows normal.
    QTest::newRow("no hover, hover") << false << true << "hover" << 0;
    QTest::newRow("no hover, pressed") << false << true << "pressed" << 1;
    QTest::newRow("no hover, disabled") << false << true << "disabled" << 2;
    // Neither: normal 0, pressed/selected 1.
    QTest::newRow("two strips, selected") << true << true << "selected" << 1;
    QTest::newRow("two strips, disabled") << true << true << "disabled" << 0;
    // Selected stays selected under the mouse.
    QTest::newRow("4 strips, selected and hover") << false << false << "selected+hover" << 2;
}

void TestSkinforgeWidgets::skinButtonStates()
{
    QFETCH(bool, noDisabled);
    QFETCH(bool, noHover);
    QFETCH(QString, state);
    QFETCH(int, band);

    const QList<QColor> allBands = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // The strip count is 4 minus one for each missing strip. For example, noHover alone gives 3
    // strips: red normal, green pressed, blue disabled.
    const int nStrips = 4 - (noDisabled ? 1 : 0) - (noHover ? 1 : 0);
    // The file name carries the count, so rows with the same count write and reuse the same file.
    const QString strPath = m_tmpDir.filePath(QString("strip_%1.png").arg(nStrips));
    // Only the first nStrips colours are drawn, each band 12 by 10, so a band index maps straight
    // to allBands.
    QVERIFY(BandStrip(allBands.mid(0, nStrips), 12, 10).save(strPath));

    QWidget host;
    CSkinButton btn(&host);
    QVERIFY(btn.SetBitmap(strPath, noDisabled, noHover));
    // The size hint is one strip, 12 by 10, not the whole picture.
    QCOMPARE(btn.sizeHint(), QSize(12, 10));
    btn.resize(btn.sizeHint());
    host.show();

    // Hover is simulated with an Enter event, without moving the mouse.
    if (state.contains("hover")) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&btn, &enter);
    }
    if (state == "pressed")
        btn.setDown(true);
    if (state.startsWith("selected"))
        btn.SetSelected(true);
    if (state == "disabled")
        btn.setEnabled(false);

    // The centre of the rendered button must have the expected band's exact colour.
    QCOMPARE(CentrePixel(&btn), allBands[band]);
}

void TestSkinforgeWidgets::skinButtonBadPicture()
{
    CSkinButton btn;
    // A missing file and a missing resource are both refused.
    QVERIFY(!btn.SetBitmap(m_tmpDir.filePath("does_not_exist.png"), false, false));
    QVERIFY(!btn.SetBitmap(":/Resources/no_such_picture.png", false, false));
    // A picture with fewer rows than strips cannot be cut.
    const QString strPath = m_tmpDir.filePath("too_short.png");
    // A single 10 by 3 band: too few rows to cut into the four strips asked for.
    QVERIFY(BandStrip({Qt::red}, 10, 3).save(strPath));
    QVERIFY(!btn.SetBitmap(strPath, false, false));
    // After the failed loads, the normal state has no picture.
    QVERIFY(btn.StatePixmap(CSkinButton::StateNormal).isNull());
    // A later good picture still loads.
    QVERIFY(btn.SetBitmap(strPath, true, true));
}

void TestSkinforgeWidgets::stretchAndMergeButtons()
{
    const QString strPath = m_tmpDir.filePath("bk.png");
    // Four bands. With both flags false, red is the normal strip and yellow the disabled one.
    QVERIFY(BandStrip({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 12, 10).save(strPath));

    QWidget host;
    StretchSkinButton stretch(&host);
    QVERIFY(stretch.SetBitmap(strPath, false, false));
    // Resized well beyond the 12 by 10 strip, so the normal strip must be scaled to fill 60 by 30.
    stretch.resize(60, 30);
    // The picture covers the whole button, corners included.
    const QImage img = stretch.grab().toImage();
    // Near both opposite corners and at the centre, each pixel must be the normal strip's red.
    QCOMPARE(img.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(img.pixelColor(58, 28), QColor(Qt::red));
    QCOMPARE(img.pixelColor(30, 15), QColor(Qt::red));

    SkinMergeButton merge(&host);
    QVERIFY(merge.SetBkBitmap(strPath, false, false));
    // Like CSkinButton, the size hint is a single strip.
    QCOMPARE(merge.sizeHint(), QSize(12, 10));
    merge.resize(66, 28);
    // The text is drawn centred over the background, with its colour and font passed in the same
    // call.
    QVERIFY(merge.SetCenterWndText("Add", QColor(193, 196, 200), QFont()));
    QCOMPARE(merge.GetCenterWndText(), QString("Add"));
    merge.setEnabled(false);
    // Pixel (2, 2) lies near the corner, away from the centred text.
    QCOMPARE(merge.grab().toImage().pixelColor(2, 2), QColor(Qt::yellow)); // the disabled background
}

// ---------------------------------------------------------------------------------------------------
// TextLabel

void TestSkinforgeWidgets::textLabelFontCfg_data()
{
    QTest::addColumn<QString>("ownSheet");
    QTest::addColumn<bool>("blueBackground");

    // With no sheet of its own the label's background stays clear; both other rows must show a
    // blue background.
    QTest::newRow("no own sheet") << QString() << false;
    QTest::newRow("own declarations") << "background-color: rgb(0, 0, 255);" << true;
    QTest::newRow("own rule by name") << "#m_pLabelName{background-color: rgb(0, 0, 255);}" << true;
}

void TestSkinforgeWidgets::textLabelFontCfg()
{
    QFETCH(QString, ownSheet);
    QFETCH(bool, blueBackground);

    QWidget host;
    // The ancestor's sheet sets red text at 6pt; the label's font settings must override both.
    host.setStyleSheet("QLabel { color: rgb(255, 0, 0); font-size: 6pt; }"); // an ancestor's sheet
    auto* pLayout = new QVBoxLayout(&host);
    auto* pLabel = new TextLabel(&host);
    pLabel->setObjectName("m_pLabelName");
    // The label's own sheet, if any, is set before SetFontCfg and must survive it.
    pLabel->setStyleSheet(ownSheet);
    pLabel->setText("WWWWWWWW");
    pLayout->addWidget(pLabel);

    // Applied twice: the second call replaces the first.
    pLabel->SetFontCfg(QColor(255, 255, 0), "Liberation Sans", 9, false);
    pLabel->SetFontCfg(QColor(0, 255, 0), "Liberation Sans", 20, true);
    QCOMPARE(pLabel->styleSheet().count("FontCfg*/"), 1);
    // The label's own sheet stays at the front, trimmed.
    QVERIFY(pLabel->styleSheet().startsWith(ownSheet.trimmed()));

    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Polishing applies the sheets, so the font read back reflects the merged sheet.
    pLabel->ensurePolished();
    QCOMPARE(pLabel->font().pointSize(), 20);
    QVERIFY(pLabel->font().bold());
    QCOMPARE(pLabel->font().family(), QString("Liberation Sans"));
    // The text shows in the second call's green, with none of the ancestor's red and none of the
    // first call's yellow.
    QVERIFY(CountPixels(pLabel, QColor(0, 255, 0)) > 20);
    QCOMPARE(CountPixels(pLabel, QColor(255, 0, 0)), 0);
    QCOMPARE(CountPixels(pLabel, QColor(255, 255, 0)), 0);
    // Blue must cover more than a quarter of the label exactly when the label's own sheet sets it.
    // At 200 by 40, for example, that means more than 2000 pixels.
    QCOMPARE(CountPixels(pLabel, QColor(0, 0, 255)) > pLabel->width() * pLabel->height() / 4, blueBackground);
}

// ---------------------------------------------------------------------------------------------------
// Qt's own texts

namespace {

bool HasHan(const QString& str)
{
    // True for any character in the CJK Unified Ideographs block U+4E00 to U+9FFF, which is enough
    // to tell Chinese texts from English ones.
    for (const QChar c : str)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The texts Qt itself gives one of its own file dialogs and the menu of its name field, by what they are.
QMap<QString, QString> QtOwnTexts(QFileDialog& dlg)
{
    // Keyed by fixed names, whatever the language. The three labels always get an entry, empty if
    // the label is missing; the other keys appear only when their widget is found.
    QMap<QString, QString> map;
    for (const char* pszLabel : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* pLabel = dlg.findChild<QLabel*>(QLatin1String(pszLabel));
        map.insert(QLatin1String(pszLabel), pLabel ? pLabel->text() : QString());
    }
    // Open, Save or Choose, whichever the dialog's mode made of its accepting button.
    if (auto* pBox = dlg.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* pButton : pBox->buttons()) {
            const auto role = pBox->buttonRole(pButton);
            if (role == QDialogButtonBox::AcceptRole)
                map.insert(QStringLiteral("accept"), pButton->text());
            else if (role == QDialogButtonBox::RejectRole)
                map.insert(QStringLiteral("cancel"), pButton->text());
        }
    }
    // The heading of the first column of the file list's model.
    if (auto* pView = dlg.findChild<QTreeView*>(QStringLiteral("treeView")); pView && pView->model())
        map.insert(QStringLiteral("header"), pView->model()->headerData(0, Qt::Horizontal).toString());
    // Tool tip of the button that switches the file list to its detail view.
    if (auto* pButton = dlg.findChild<QToolButton*>(QStringLiteral("detailModeButton")))
        map.insert(QStringLiteral("detailView"), pButton->toolTip());
    if (auto* pEdit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        // Builds a fresh standard context menu for the name field and deletes it at scope end;
        // only its first action's text is kept.
        std::unique_ptr<QMenu> pMenu(pEdit->createStandardContextMenu());
        const QList<QAction*> lstActions = pMenu->actions();
        if (!lstActions.isEmpty())
            map.insert(QStringLiteral("menu"), lstActions.first()->text());
    }
    return map;
}

// Runs the chooser the way the programs do (Qt's static calls, no options of their own but the folder
// chooser's), so the dialog is the one a user of a desktop without a native one gets.
QString RunChooser(const QString& strKind, const QString& strFolder)
{
    // The selected names are joined with |, so a rejected dialog gives an empty string, like the
    // two other kinds.
    if (strKind == QLatin1String("open"))
        return QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Open File"), strFolder,
                                             QStringLiteral("ALL File (*);;Media File (*.mp4 *.264)"))
            .join(QLatin1Char('|'));
    if (strKind == QLatin1String("save"))
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save File"), strFolder,
                                            QStringLiteral("ALL File (*)"));
    // The folder chooser goes through the program's own helper rather than a direct Qt call.
    return CPlayHelper::BrowseDirectory(nullptr, QStringLiteral("Open Folder"), strFolder);
}

} // namespace

void TestSkinforgeWidgets::qtDialogsFollowLanguage_data()
{
    QTest::addColumn<QString>("kind");            // open, save or folder
    QTest::addColumn<QList<int>>("lstBefore");    // languages set before the dialog is built, in order
    QTest::addColumn<QList<int>>("lstWhileOpen"); // then while it is shown
    QTest::addColumn<bool>("bChinese");

    // Each sequence is combined with each of the three chooser kinds, giving 18 rows.
    const struct {
        const char* pszName;
        QList<int> lstBefore;
        QList<int> lstWhileOpen;
        bool bChinese;
    } aSequences[] = {
        {"Chinese", {1}, {}, true},
        {"English", {2}, {}, false},
        {"Chinese, back to English", {2, 1, 2}, {}, false},
        {"an unknown number is English", {1, 7}, {}, false},
        {"switched to Chinese while open", {2}, {1}, true},
        {"switched to English while open", {1}, {2}, false},
    };
    // Row names read like "open, Chinese" so a failure names both the kind and the sequence.
    for (const char* pszKind : {"open", "save", "folder"})
        for (const auto& seq : aSequences)
            QTest::addRow("%s, %s", pszKind, seq.pszName)
                << QString::fromLatin1(pszKind) << seq.lstBefore << seq.lstWhileOpen << seq.bChinese;
}

void TestSkinforgeWidgets::qtDialogsFollowLanguage()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, lstBefore);
    QFETCH(QList<int>, lstWhileOpen);
    QFETCH(bool, bChinese);

    // Every step must succeed, including the unknown number 7, which must leave English installed.
    // The last step decides the language the dialog is built in.
    for (int nLanguage : lstBefore)
        QVERIFY(InstallQtTranslator(nLanguage));
    bool bSeen = false;
    // Starts true and is AND-ed with each switch made while the dialog is open, so any failed
    // switch leaves it false.
    bool bSwitched = true;
    QMap<QString, QString> mapTexts;
    // Runs inside the chooser's modal loop: switch the language, let pending events run, read the
    // texts, then reject so the chooser returns an empty string.
    WhenModal<QFileDialog>([&](QFileDialog* pDlg) {
        bSeen = true;
        for (int nLanguage : lstWhileOpen)
            bSwitched = InstallQtTranslator(nLanguage) && bSwitched;
        // Lets any pending language-change work run, so the open dialog retranslates before its
        // texts are read.
        QCoreApplication::processEvents();
        mapTexts = QtOwnTexts(*pDlg);
        pDlg->reject();
    });
    // Rejected, so every kind returns an empty string.
    QCOMPARE(RunChooser(kind, m_tmpDir.path()), QString());
    QVERIFY(bSeen);
    QVERIFY(bSwitched);
    // 1 when the sequence ends in Chinese, 2 otherwise, whatever steps led there.
    QCOMPARE(InstalledQtTranslatorLanguage(), bChinese ? 1 : 2);

    const bool bFolder = kind == QLatin1String("folder");
    // Qt's English texts per key. The folder chooser says Directory and &Choose where the file
    // choosers say File &name and &Open or &Save.
    const QMap<QString, QString> mapEnglish = {
        {"lookInLabel", "Look in:"},
        {"fileNameLabel", bFolder ? "Directory:" : "File &name:"},
        {"fileTypeLabel", "Files of type:"},
        {"accept",
         bFolder                             ? "&Choose"
             : kind == QLatin1String("save") ? "&Save"
                                             : "&Open"},
        {"cancel", "Cancel"},
        {"header", "Name"},
        {"detailView", "Detail View"},
        {"menu", "&Undo\tCtrl+Z"},
    };
    for (auto it = mapEnglish.cbegin(); it != mapEnglish.cend(); ++it) {
        QVERIFY2(mapTexts.contains(it.key()), qPrintable(it.key() + " not found"));
        const QString strText = mapTexts.value(it.key());
        // On a dialog open across the switch, Qt's button box puts its own standard word back on the
        // accepting button ("Open" where the folder chooser said "Choose", no mnemonic) until the dialog
        // next updates it: only the language is Qt's promise there. Our choosers are modal, so no user
        // can change the language under one.
        const bool bWordKept = lstWhileOpen.isEmpty() || it.key() != QLatin1String("accept");
        if (bChinese) {
            // Chinese only requires at least one Han character, not exact words.
            QVERIFY2(HasHan(strText), qPrintable(it.key() + ": " + strText));
        } else if (bWordKept) {
            // English is compared without & mnemonics, so &Open matches Open.
            QCOMPARE(QString(strText).remove('&'), QString(it.value()).remove('&'));
        } else {
            // For the accepting button after a switch, only a non-empty text without Han
            // characters is required.
            QVERIFY2(!strText.isEmpty() && !HasHan(strText), qPrintable(it.key() + ": " + strText));
        }
    }
}

void TestSkinforgeWidgets::qtCatalogueMissing()
{
    // Static because the handler below is a capture-free lambda turned into a plain function
    // pointer, so it can reach only static storage.
    static QStringList s_lstLines;
    s_lstLines.clear();
    // Chinese is installed first from the usual place, so the failed loads below must also take it
    // away.
    QVERIFY(InstallQtTranslator(1));
    // The handler is swapped in only around the two calls and restored right after, so QtTest's
    // logging is otherwise untouched.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& strMsg) { s_lstLines << strMsg; });
    // Asked twice, as a program does that switches back and forth: one line in all.
    const bool bFirst = InstallQtTranslatorFrom(1, m_tmpDir.path());
    const bool bSecond = InstallQtTranslatorFrom(1, m_tmpDir.path());
    qInstallMessageHandler(previous);
    QVERIFY(!bFirst);
    QVERIFY(!bSecond);
    // Only the first failure writes a line; the second, for the same language, stays silent.
    QCOMPARE(s_lstLines.size(), 1);
    // The line must name the catalogue that was not found.
    QVERIFY2(s_lstLines.first().contains("qtbase_zh_CN"), qPrintable(s_lstLines.first()));
    // The Chinese catalogue installed before is gone: the dialogs fall back to English.
    QCOMPARE(InstalledQtTranslatorLanguage(), 2);
    QFileDialog dlg(nullptr, QStringLiteral("Open File"), m_tmpDir.path());
    // Forces Qt's own widget-based dialog, so its Cancel text can be read from its widgets.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(QtOwnTexts(dlg).value("cancel"), QStringLiteral("Cancel"));
}

// Creates the QApplication that the widget tests need and runs the slots of TestSkinforgeWidgets.
QTEST_MAIN(TestSkinforgeWidgets)
#include "tst_skinforge_widgets.moc"
