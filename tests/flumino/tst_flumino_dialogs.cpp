// The three new-task dialogs of the publisher: what each refuses and with which warning, what each
// hands on when it is accepted, the publish guard, the numbering of default names, the preview of the
// task's URL and the file choice.
#include "CDeskTopFileDlg.h"
#include "FluminoUiTests.h"
#include "CLocalFileDlg.h"
#include "CStreamFileDlg.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The preview patterns in previewFollowsTheProtocol_data write 9101 and 9102 out literally. Those
// rows must change together with these two constants, which main also hands to RunInEnglish.
constexpr int kRtspPort = 9101;
constexpr int kHlsPort = 9102;

std::unique_ptr<CNewTaskDlg> NewDialog(int nKind)
{
    std::unique_ptr<CNewTaskDlg> pDlg;
    // NewDialog picks the subclass from the kind: FILE_ITEM_LOCAL and FILE_ITEM_STREAM get their
    // own forms, and any other value gets the desktop form. The data rows pass 0, 1 and 2 as
    // kinds, and form() checks that GetType() gives back the row's number.
    if (nKind == FILE_ITEM_LOCAL)
        pDlg = std::make_unique<CLocalFileDlg>();
    else if (nKind == FILE_ITEM_STREAM)
        pDlg = std::make_unique<CStreamFileDlg>();
    else
        pDlg = std::make_unique<CDeskTopFileDlg>();
    // A failed Init() gives nullptr and the half-built dialog is destroyed with the unique_ptr.
    // Every caller checks the result with QVERIFY before using it.
    if (!pDlg->Init())
        return nullptr;
    return pDlg;
}

// Prepared and shown as the main dialog shows it, but without a modal loop.
std::unique_ptr<CNewTaskDlg> ShownDialog(int nKind)
{
    // No exec() is called, so the test drives the dialog through its slots and buttons and can
    // read result() and isVisible() afterwards.
    std::unique_ptr<CNewTaskDlg> pDlg = NewDialog(nKind);
    if (!pDlg)
        return nullptr;
    // ResetDlg() runs before show(), as in the main dialog. It fills in the default name and draws
    // a new stream name, so every test starts from the same numbered form.
    pDlg->ResetDlg();
    pDlg->show();
    return pDlg;
}

// The publish button acts when it goes down.
void PressPublish(CNewTaskDlg* pDlg)
{
    // The release follows the press so that each call is one whole click. The next call then
    // starts from a button that is no longer held down, which matters in guard(), where several
    // presses come in a row.
    QTest::mousePress(pDlg->GetPublishButton(), Qt::LeftButton);
    QTest::mouseRelease(pDlg->GetPublishButton(), Qt::LeftButton);
}

void AddKindColumn()
{
    // Every data function starts with this column, so each test can fetch "kind" the same way and
    // pass it to NewDialog or ShownDialog.
    QTest::addColumn<int>("kind");
}

} // namespace

// Each slot ending in _data builds the rows for the slot of the same name. QtTest runs the test
// slot once per row.
class TestNewTaskDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void form_data();
    void form();
    void refused_data();
    void refused();
    void warningsClearWhenTheirTimeIsUp_data();
    void warningsClearWhenTheirTimeIsUp();
    void accepted_data();
    void accepted();
    void guard_data();
    void guard();
    void numbering_data();
    void numbering();
    void protocolSurvivesReopening_data();
    void protocolSurvivesReopening();
    void previewFollowsTheProtocol_data();
    void previewFollowsTheProtocol();
    void previewOfAnotherName();
    void cancelCloses_data();
    void cancelCloses();
    void fileChoice();
    void cancelledFileChoiceChangesNothing();
    void protocolItemsInBothLanguages_data();
    void protocolItemsInBothLanguages();
    void textsShowWhole_data();
    void textsShowWhole();
    void protocolListShowsTheCurrentItem_data();
    void protocolListShowsTheCurrentItem();
};

void TestNewTaskDlg::form_data()
{
    AddKindColumn();
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nameEditObject");
    QTest::addColumn<QString>("comboObject");
    QTest::addColumn<bool>("hasSource");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("local file") << 0 << "Create Fluminocast Task - Local"
                                << "m_pLiEdTrsName"
                                << "m_pComboBoxProtocolType" << true << 24;
    // Only the desktop form lacks a source field, and its name field is 22 high rather than 24.
    QTest::newRow("network stream") << 1 << "Create Fluminocast Task - Network"
                                    << "m_pLiEdName"
                                    << "m_pLiEdProtocolType" << true << 24;
    QTest::newRow("desktop") << 2 << "Create Fluminocast Task - Desktop"
                             << "m_pLiEdTaskName"
                             << "m_pComboxProtocol" << false << 22;
}

void TestNewTaskDlg::form()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, nameEditObject);
    QFETCH(QString, comboObject);
    QFETCH(bool, hasSource);
    QFETCH(int, rowHeight);
    std::unique_ptr<CNewTaskDlg> pDlg = NewDialog(kind);
    QVERIFY(pDlg);
    // This comparison is what ties the row numbers 0, 1 and 2 to the dialog's own kind values.
    QCOMPARE(int(pDlg->GetType()), kind);
    QCOMPARE(pDlg->GetTitleLabel()->text(), title);
    QCOMPARE(pDlg->GetNameEdit()->objectName(), nameEditObject);
    QCOMPARE(pDlg->GetNameEdit()->size(), QSize(250, rowHeight));
    QCOMPARE(pDlg->GetNameEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    // The style sheet selects the field by its object name, so renaming the object without
    // changing the sheet would drop the field's styling.
    QVERIFY(pDlg->GetNameEdit()->styleSheet().contains("#" + nameEditObject + "{"));
    QCOMPARE(pDlg->GetProtocolCombo()->objectName(), comboObject);
    // The pointer converts to bool, so the desktop form must return null for both the source field
    // and its tip. Other tests rely on this null to skip the source checks.
    QCOMPARE(bool(pDlg->GetSourceEdit()), hasSource);
    QCOMPARE(bool(pDlg->GetSourceTip()), hasSource);
    // The protocol items read the same in every language.
    QCOMPARE(pDlg->GetProtocolCombo()->count(), 2);
    QCOMPARE(pDlg->GetProtocolCombo()->itemText(0), QString("RTSP"));
    QCOMPARE(pDlg->GetProtocolCombo()->itemText(1), QString("HLS"));
    QCOMPARE(pDlg->GetPublishButton()->GetCenterWndText(), QString("Create"));
    QCOMPARE(pDlg->GetCancelDlgButton()->GetCenterWndText(), QString("Cancel"));
    QVERIFY(!pDlg->GetPublishButton()->StatePixmap(CSkinButton::StateNormal).isNull());
    QVERIFY(!pDlg->GetCancelDlgButton()->StatePixmap(CSkinButton::StateNormal).isNull());
    // Task numbering starts at 1 before anything has been published, and the publish guard starts
    // lowered.
    QCOMPARE(pDlg->GetTaskIndex(), 1);
    QVERIFY(!pDlg->IsPublishBlocked());

    // The frame keeps its title, client area and button row; the form's own buttons replace the frame's.
    pDlg->show();
    QVERIFY(pDlg->GetTitleLabel()->isVisible());
    QVERIFY(pDlg->GetClientContainer()->isVisible());
    QVERIFY(pDlg->GetButtonBar()->isVisible());
    QVERIFY(pDlg->GetPublishButton()->isVisible());
    // The frame's own OK and Cancel stay hidden, because the form's Create and Cancel buttons take
    // their place.
    QVERIFY(!pDlg->GetOKButton()->isVisible());
    QVERIFY(!pDlg->GetCancelButton()->isVisible());

    // qobject_cast gives null for the other kinds, so only the desktop row checks the picture and
    // tip, and only the local row checks the Add button.
    if (auto* pDesktop = qobject_cast<CDeskTopFileDlg*>(pDlg.get())) {
        QCOMPARE(pDesktop->GetDesktopPicture()->pixmap(Qt::ReturnByValue).size(), QSize(138, 93));
        QCOMPARE(pDesktop->GetTipIcon()->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
        QCOMPARE(pDesktop->GetTipText()->text(),
                 QString("It will share the live video of your desktop and create fluminocast of your desktop."));
    }
    if (auto* pLocal = qobject_cast<CLocalFileDlg*>(pDlg.get())) {
        QCOMPARE(pLocal->GetAddButton()->GetCenterWndText(), QString("Add"));
        QCOMPARE(pLocal->GetAddButton()->height(), 24);
    }
}

void TestNewTaskDlg::refused_data()
{
    AddKindColumn();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("nameTip");
    QTest::addColumn<QString>("sourceTip");
    const QString strNoName("The taskname cannot be empty.");
    const QString strNoPath("The path cannot be empty.");
    // With both the name and the path empty, only the name warning appears. The name is judged
    // first, and the source is judged only once a name is present.
    QTest::newRow("local: no name, no path") << 0 << ""
                                             << "" << strNoName << "";
    QTest::newRow("local: no name") << 0 << ""
                                    << "/tmp/a.ts" << strNoName << "";
    QTest::newRow("local: no path") << 0 << "task"
                                    << ""
                                    << "" << strNoPath;
    QTest::newRow("stream: no name, no url") << 1 << ""
                                             << "" << strNoName << "";
    QTest::newRow("stream: no url") << 1 << "task"
                                    << ""
                                    << "" << strNoPath;
    QTest::newRow("desktop: no name") << 2 << ""
                                      << "" << strNoName << "";
}

// A refused press emits no SigPublic, leaves the dialog open and keeps the task number at 1.
void TestNewTaskDlg::refused()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, nameTip);
    QFETCH(QString, sourceTip);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    pDlg->GetNameEdit()->setText(name);
    if (pDlg->GetSourceEdit())
        pDlg->GetSourceEdit()->setText(source);
    QSignalSpy spy(pDlg.get(), &CNewTaskDlg::SigPublic);
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(pDlg->GetNameTip()->text(), nameTip);
    // The source tip exists only for the local and stream forms, so the desktop rows check the
    // name warning alone.
    if (pDlg->GetSourceTip())
        QCOMPARE(pDlg->GetSourceTip()->text(), sourceTip);
    QVERIFY(pDlg->isVisible());
    QCOMPARE(pDlg->GetTaskIndex(), 1);
}

void TestNewTaskDlg::warningsClearWhenTheirTimeIsUp_data()
{
    AddKindColumn();
    QTest::newRow("local file") << 0;
    QTest::newRow("network stream") << 1;
    QTest::newRow("desktop") << 2;
}

void TestNewTaskDlg::warningsClearWhenTheirTimeIsUp()
{
    QFETCH(int, kind);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    pDlg->GetNameEdit()->clear();
    PressPublish(pDlg.get());
    QVERIFY(!pDlg->GetNameTip()->text().isEmpty());
    // Reopening does not take the warning away; only its timer does.
    pDlg->ResetDlg();
    QVERIFY(!pDlg->GetNameTip()->text().isEmpty());
    // The name warning clears by itself within the bound given to waitFor.
    QVERIFY(waitFor([&]() { return pDlg->GetNameTip()->text().isEmpty(); }, 10000));
    // The guard has long been lifted by then: the next press is judged again.
    QVERIFY(!pDlg->IsPublishBlocked());
    // The name field now holds the default name refilled by ResetDlg(), so this second press fails
    // on the empty source alone. This is why a source warning is expected here.
    if (pDlg->GetSourceEdit()) {
        pDlg->GetSourceEdit()->clear();
        PressPublish(pDlg.get());
        QVERIFY(!pDlg->GetSourceTip()->text().isEmpty());
        QVERIFY(waitFor([&]() { return pDlg->GetSourceTip()->text().isEmpty(); }, 10000));
    }
}

void TestNewTaskDlg::accepted_data()
{
    AddKindColumn();
    QTest::addColumn<int>("protocolItem");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("sent");
    // Protocol item 0 (RTSP) goes out as 2 and item 1 (HLS) as 0. Names and sources are sent
    // exactly as typed, blanks included, and the desktop form sends "Desktop" as its source.
    QTest::newRow("local over rtsp") << 0 << 0 << "clip"
                                     << "/tmp/a b/clip.ts" << 2 << "/tmp/a b/clip.ts";
    QTest::newRow("local over hls") << 0 << 1 << "clip"
                                    << "relative.ps" << 0 << "relative.ps";
    QTest::newRow("a name of blanks is taken") << 0 << 0 << "   "
                                               << "/x" << 2 << "/x";
    QTest::newRow("stream url as typed") << 1 << 0 << " cam 1 "
                                         << " rtsp://127.0.0.1:554/a?b=c " << 2 << " rtsp://127.0.0.1:554/a?b=c ";
    QTest::newRow("stream over hls") << 1 << 1 << "cam"
                                     << "not even a url" << 0 << "not even a url";
    QTest::newRow("desktop over rtsp") << 2 << 0 << "desk"
                                       << "" << 2 << "Desktop";
    QTest::newRow("desktop over hls") << 2 << 1 << "desk"
                                      << "" << 0 << "Desktop";
}

void TestNewTaskDlg::accepted()
{
    QFETCH(int, kind);
    QFETCH(int, protocolItem);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, protocol);
    QFETCH(QString, sent);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    pDlg->GetProtocolCombo()->setCurrentIndex(protocolItem);
    pDlg->GetNameEdit()->setText(name);
    if (pDlg->GetSourceEdit())
        pDlg->GetSourceEdit()->setText(source);
    // The spy is attached only after the fields are filled, so it counts only the signal from this
    // press.
    QSignalSpy spy(pDlg.get(), &CNewTaskDlg::SigPublic);
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 1);
    // The signal's arguments are: kind, protocol code, task name, source and the stream name shown
    // at the end of the preview.
    const QList<QVariant> args = spy.at(0);
    QCOMPARE(args.at(0).toInt(), kind);
    QCOMPARE(args.at(1).toInt(), protocol);
    QCOMPARE(args.at(2).toString(), name);
    QCOMPARE(args.at(3).toString(), sent);
    QCOMPARE(args.at(4).toString(), pDlg->GetUrlTail());
    QVERIFY(pDlg->GetUrlPreview()->text().contains(pDlg->GetUrlTail()));
    // An accepted press hides the dialog with result 1, moves the task number to 2 and leaves no
    // name warning.
    QVERIFY(!pDlg->isVisible());
    QCOMPARE(pDlg->result(), 1);
    QCOMPARE(pDlg->GetTaskIndex(), 2);
    QVERIFY(pDlg->GetNameTip()->text().isEmpty());
}

void TestNewTaskDlg::guard_data()
{
    AddKindColumn();
    QTest::newRow("local file") << 0;
    QTest::newRow("network stream") << 1;
    QTest::newRow("desktop") << 2;
}

void TestNewTaskDlg::guard()
{
    QFETCH(int, kind);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    QSignalSpy spy(pDlg.get(), &CNewTaskDlg::SigPublic);
    if (pDlg->GetSourceEdit())
        pDlg->GetSourceEdit()->setText("/tmp/a.ts");

    // A refused press still holds the next press off until the guard's timer runs out.
    pDlg->GetNameEdit()->clear();
    PressPublish(pDlg.get());
    QVERIFY(pDlg->IsPublishBlocked());
    // The old warning is cleared by hand so that the next check can show that the blocked press
    // set no new one.
    pDlg->GetNameTip()->clear();
    pDlg->GetNameEdit()->setText("task");
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 0);
    QVERIFY(pDlg->GetNameTip()->text().isEmpty());
    QVERIFY(pDlg->isVisible());

    // Calling the guard's timer slot directly lifts the guard without waiting for the real timer.
    pDlg->OnExistTimer();
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 1);
    // A second press right after an accepted one makes no second task.
    pDlg->show();
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 1);
    // The real timer lifts the guard.
    QVERIFY(waitFor([&]() { return !pDlg->IsPublishBlocked(); }, 10000));
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 2);
}

void TestNewTaskDlg::numbering_data()
{
    AddKindColumn();
    QTest::addColumn<QString>("prefix");
    QTest::newRow("local file") << 0 << "Local Fluminocast-";
    QTest::newRow("network stream") << 1 << "Network Fluminocast-";
    QTest::newRow("desktop") << 2 << "Desktop Fluminocast-";
}

void TestNewTaskDlg::numbering()
{
    QFETCH(int, kind);
    QFETCH(QString, prefix);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    // The default name is the kind's prefix followed by the current task number.
    QCOMPARE(pDlg->GetNameEdit()->text(), prefix + "1");
    if (pDlg->GetSourceEdit())
        QVERIFY(pDlg->GetSourceEdit()->text().isEmpty());
    const QString strFirstTail = pDlg->GetUrlTail();
    // A stream name is 5 to 19 lowercase letters or digits.
    QVERIFY2(QRegularExpression("^[a-z0-9]{5,19}$").match(strFirstTail).hasMatch(), qPrintable(strFirstTail));

    // A cancel keeps the number; only the stream name is new.
    pDlg->OnCancel();
    QVERIFY(!pDlg->isVisible());
    pDlg->ResetDlg();
    QCOMPARE(pDlg->GetNameEdit()->text(), prefix + "1");
    QVERIFY(pDlg->GetUrlTail() != strFirstTail);
    QVERIFY(pDlg->GetUrlPreview()->text().endsWith(pDlg->GetUrlTail()));

    // The local and stream forms need a source to be accepted, while the desktop form needs only
    // its name.
    if (pDlg->GetSourceEdit())
        pDlg->GetSourceEdit()->setText("src");
    // The accepted press moves the number to 2, and the next ResetDlg() names the task "…2" and
    // empties the source again.
    PressPublish(pDlg.get());
    pDlg->ResetDlg();
    QCOMPARE(pDlg->GetNameEdit()->text(), prefix + "2");
    if (pDlg->GetSourceEdit())
        QVERIFY(pDlg->GetSourceEdit()->text().isEmpty());
}

void TestNewTaskDlg::protocolSurvivesReopening_data()
{
    AddKindColumn();
    QTest::addColumn<int>("itemAfterReopening");
    QTest::newRow("local file keeps HLS") << 0 << 1;
    QTest::newRow("network stream keeps HLS") << 1 << 1;
    QTest::newRow("desktop starts over with RTSP") << 2 << 0;
}

void TestNewTaskDlg::protocolSurvivesReopening()
{
    QFETCH(int, kind);
    QFETCH(int, itemAfterReopening);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    // Item 1 is HLS.
    pDlg->GetProtocolCombo()->setCurrentIndex(1);
    if (pDlg->GetSourceEdit())
        pDlg->GetSourceEdit()->setText("src");
    QSignalSpy spy(pDlg.get(), &CNewTaskDlg::SigPublic);
    PressPublish(pDlg.get());
    QCOMPARE(spy.count(), 1);
    pDlg->ResetDlg();
    pDlg->show();
    // The local and stream forms keep the protocol chosen before the publish, and the desktop form
    // goes back to item 0.
    QCOMPARE(pDlg->GetProtocolCombo()->currentIndex(), itemAfterReopening);
    const QString strTail = pDlg->GetUrlTail();
    const QString strIp = LocalIp();
    // The RTSP branch is reached only by the desktop row, which uses the "live" path. Local RTSP
    // previews use "vod" instead, as the next test's rows show.
    const QString strExpected = itemAfterReopening == 1
        ? QString("http://%1:%2/%3.m3u8").arg(strIp).arg(kHlsPort).arg(strTail)
        : QString("rtsp://%1:%2/live/%3").arg(strIp).arg(kRtspPort).arg(strTail);
    QCOMPARE(pDlg->GetUrlPreview()->text(), strExpected);
}

void TestNewTaskDlg::previewFollowsTheProtocol_data()
{
    AddKindColumn();
    QTest::addColumn<int>("protocolItem");
    QTest::addColumn<QString>("pattern"); // %1 address, %2 stream name
    // For RTSP, only the local form uses the "vod" path; the stream and desktop forms use "live".
    // The HLS address is the same for all three kinds.
    QTest::newRow("local rtsp") << 0 << 0 << QString("rtsp://%1:9101/vod/%2");
    QTest::newRow("local hls") << 0 << 1 << QString("http://%1:9102/%2.m3u8");
    QTest::newRow("stream rtsp") << 1 << 0 << QString("rtsp://%1:9101/live/%2");
    QTest::newRow("stream hls") << 1 << 1 << QString("http://%1:9102/%2.m3u8");
    QTest::newRow("desktop rtsp") << 2 << 0 << QString("rtsp://%1:9101/live/%2");
    QTest::newRow("desktop hls") << 2 << 1 << QString("http://%1:9102/%2.m3u8");
}

void TestNewTaskDlg::previewFollowsTheProtocol()
{
    QFETCH(int, kind);
    QFETCH(int, protocolItem);
    QFETCH(QString, pattern);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    // Switch away and back so the item's own change drives the preview.
    pDlg->GetProtocolCombo()->setCurrentIndex(1 - protocolItem);
    pDlg->GetProtocolCombo()->setCurrentIndex(protocolItem);
    QCOMPARE(pDlg->GetUrlPreview()->text(), pattern.arg(LocalIp(), pDlg->GetUrlTail()));
    // PreviewUrl(item, name) must give exactly the label's text, so the label and this method
    // build the address the same way.
    QCOMPARE(pDlg->PreviewUrl(protocolItem, pDlg->GetUrlTail()), pDlg->GetUrlPreview()->text());
}

void TestNewTaskDlg::previewOfAnotherName()
{
    CStreamFileDlg stream;
    QVERIFY(stream.Init());
    stream.ResetDlg();
    const QString strTail = stream.GetUrlTail();
    // OnChangedUrlTail only previews another name: the label shows "other", but the stored stream
    // name stays unchanged. After ResetDlg the protocol is RTSP, hence the "live" address.
    stream.OnChangedUrlTail("other");
    QCOMPARE(stream.GetUrlPreview()->text(), QString("rtsp://%1:%2/live/other").arg(LocalIp()).arg(kRtspPort));
    QCOMPARE(stream.GetUrlTail(), strTail);

    CDeskTopFileDlg desktop;
    QVERIFY(desktop.Init());
    desktop.ResetDlg();
    desktop.GetProtocolCombo()->setCurrentIndex(1);
    // The desktop form's OnChangeUrl does the same for the HLS item: it changes the shown address
    // and leaves the stored stream name alone.
    desktop.OnChangeUrl("zz9");
    QCOMPARE(desktop.GetUrlPreview()->text(), QString("http://%1:%2/zz9.m3u8").arg(LocalIp()).arg(kHlsPort));
    QVERIFY(desktop.GetUrlTail() != "zz9");
}

void TestNewTaskDlg::cancelCloses_data()
{
    AddKindColumn();
    QTest::newRow("local file") << 0;
    QTest::newRow("network stream") << 1;
    QTest::newRow("desktop") << 2;
}

void TestNewTaskDlg::cancelCloses()
{
    QFETCH(int, kind);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    QSignalSpy spy(pDlg.get(), &CNewTaskDlg::SigPublic);
    // The Cancel button acts on the press alone. It rejects the dialog, emits nothing and keeps
    // the task number.
    QTest::mousePress(pDlg->GetCancelDlgButton(), Qt::LeftButton);
    QVERIFY(!pDlg->isVisible());
    QCOMPARE(pDlg->result(), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(pDlg->GetTaskIndex(), 1);
}

void TestNewTaskDlg::fileChoice()
{
    CLocalFileDlg dlg;
    QVERIFY(dlg.Init());
    dlg.ResetDlg();
    dlg.show();
    QStringList dirsAsked;
    QStringList captions;
    QStringList filters;
    // Three paths are returned, but only the first is taken.
    QStringList answer{"/srv/rec/first.ts", "/other/second.ts", "/third.ps"};
    // SetFileChooser replaces the file dialog with this function, which receives the parent,
    // caption, start folder and filter. Answering only to its own dialog as parent means a wrong
    // parent looks like a cancelled choice.
    dlg.SetFileChooser(
        [&](QWidget* pParent, const QString& strCaption, const QString& strDir, const QString& strFilter) {
            if (pParent != &dlg)
                return QStringList();
            dirsAsked << strDir;
            captions << strCaption;
            filters << strFilter;
            return answer;
        });
    // Through the Add button, which acts when it goes down.
    QTest::mousePress(dlg.GetAddButton(), Qt::LeftButton);
    // The first choice starts in the process's current folder. The chosen file's folder then
    // becomes the last folder and is where the next choice starts.
    QCOMPARE(dirsAsked, QStringList{QDir::currentPath()});
    QCOMPARE(captions.value(0), QString("Open File"));
    QCOMPARE(filters.value(0), QString("Media File (*.mp4 *.*)"));
    QCOMPARE(dlg.GetSourceEdit()->text(), QString("/srv/rec/first.ts"));
    QCOMPARE(dlg.GetLastDir(), QString("/srv/rec"));

    answer = QStringList{"/media/x.ts"};
    // OnAddFile returns the chosen path and also writes it into the source field.
    QCOMPARE(dlg.OnAddFile(), QString("/media/x.ts"));
    QCOMPARE(dirsAsked.value(1), QString("/srv/rec"));
    QCOMPARE(dlg.GetSourceEdit()->text(), QString("/media/x.ts"));
}

void TestNewTaskDlg::cancelledFileChoiceChangesNothing()
{
    CLocalFileDlg dlg;
    QVERIFY(dlg.Init());
    dlg.ResetDlg();
    QStringList answer{"/srv/rec/first.ts"};
    dlg.SetFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return answer; });
    QCOMPARE(dlg.OnAddFile(), QString("/srv/rec/first.ts"));
    answer.clear();
    // An empty answer counts as a cancelled choice: OnAddFile returns an empty string, and the
    // source field and last folder keep their values.
    QCOMPARE(dlg.OnAddFile(), QString());
    QCOMPARE(dlg.GetSourceEdit()->text(), QString("/srv/rec/first.ts"));
    QCOMPARE(dlg.GetLastDir(), QString("/srv/rec"));
}

void TestNewTaskDlg::protocolItemsInBothLanguages_data()
{
    AddKindColumn();
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("namePrefix");
    // As these rows show, language 1 gives the Chinese prefixes and language 2 the English ones.
    QTest::newRow("local, Simplified Chinese") << 0 << 1 << QString::fromUtf8("本地发布-");
    QTest::newRow("local, English") << 0 << 2 << "Local Fluminocast-";
    QTest::newRow("desktop, Simplified Chinese") << 2 << 1 << QString::fromUtf8("桌面发布-");
    QTest::newRow("stream, English") << 1 << 2 << "Network Fluminocast-";
}

void TestNewTaskDlg::protocolItemsInBothLanguages()
{
    QFETCH(int, kind);
    QFETCH(int, language);
    QFETCH(QString, namePrefix);
    // The string file is loaded before the dialog is built, so both the protocol items and the
    // default name are built in that language.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    std::unique_ptr<CNewTaskDlg> pDlg = NewDialog(kind);
    // The null check stands here because English must be reloaded before QVERIFY can return early.
    if (pDlg)
        pDlg->ResetDlg();
    // English comes back before any check that could fail, so later tests are not left in the
    // other language. The name keeps the prefix it was given at ResetDlg().
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    QVERIFY(pDlg);
    QCOMPARE(pDlg->GetProtocolCombo()->itemText(0), QString("RTSP"));
    QCOMPARE(pDlg->GetProtocolCombo()->itemText(1), QString("HLS"));
    QCOMPARE(pDlg->GetNameEdit()->text(), namePrefix + "1");
}

namespace {

// The size the main dialog gives each kind of form.
QSize FixedDialogSize(int nKind)
{
    // The desktop form gets 650 by 280; the other two get 500 by 280.
    return nKind == FILE_ITEM_DESKTOP ? QSize(650, 280) : QSize(500, 280);
}

void AddKindAndLanguageRows()
{
    AddKindColumn();
    QTest::addColumn<int>("language");
    const char* kinds[] = {"local", "stream", "desktop"};
    // The loop runs over the kinds 0 to 2 and gives each one an English row (2) and a Chinese row
    // (1).
    for (int nKind = 0; nKind < 3; ++nKind) {
        QTest::addRow("%s, English", kinds[nKind]) << nKind << 2;
        QTest::addRow("%s, Chinese", kinds[nKind]) << nKind << 1;
    }
}

// The label's whole text inside the label, and the label inside the dialog's client area.
void VerifyShowsWhole(const QLabel* pLabel, const QWidget* pClient)
{
    QVERIFY(pLabel->isVisible());
    const QRect rcText = pLabel->contentsRect();
    // Text is measured with word wrap only when the label wraps, so that the measured size matches
    // how the label lays out its text.
    const int nFlags = pLabel->wordWrap() ? int(Qt::TextWordWrap) : 0;
    const QRect rcNeeded = QFontMetrics(pLabel->font()).boundingRect(rcText, nFlags, pLabel->text());
    // With wrap, a long text grows taller rather than wider, so height is checked as well as
    // width.
    QVERIFY2(rcNeeded.width() <= rcText.width() && rcNeeded.height() <= rcText.height(),
             qPrintable(QString("'%1' needs %2x%3, has %4x%5")
                            .arg(pLabel->text())
                            .arg(rcNeeded.width())
                            .arg(rcNeeded.height())
                            .arg(rcText.width())
                            .arg(rcText.height())));
    // The label's rectangle is mapped into the client's coordinates. A label placed partly outside
    // the client area would fail even if its own text fits.
    const QRect rcInClient(pLabel->mapTo(pClient, QPoint(0, 0)), pLabel->size());
    QVERIFY2(pClient->rect().contains(rcInClient), qPrintable(pLabel->text()));
}

} // namespace

void TestNewTaskDlg::textsShowWhole_data()
{
    AddKindAndLanguageRows();
}

void TestNewTaskDlg::textsShowWhole()
{
    QFETCH(int, kind);
    QFETCH(int, language);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    // The other tests run in English whatever happens here.
    auto restoreEnglish = qScopeGuard([] { CLanguageParser::GetInstance()->LoadStringFile(2); });
    QVERIFY(pDlg);
    // The size is fixed as the main dialog sets it, so the layout is checked at the size it really
    // gets.
    pDlg->setFixedSize(FixedDialogSize(kind));
    QWidget* pClient = pDlg->GetClientContainer();

    // Both warnings at once: the one for the name, then (a second press past the guard) the one for the source.
    pDlg->GetNameEdit()->clear();
    PressPublish(pDlg.get());
    if (pDlg->GetSourceEdit()) {
        pDlg->GetNameEdit()->setText("task");
        pDlg->GetSourceEdit()->clear();
        // The second press has to wait until the guard raised by the first press is lifted, or it
        // would be swallowed.
        QVERIFY(waitFor([&] { return !pDlg->IsPublishBlocked(); }));
        PressPublish(pDlg.get());
    }
    QVERIFY(!pDlg->GetNameTip()->text().isEmpty());
    VerifyShowsWhole(pDlg->GetNameTip(), pClient);
    // Each warning starts under the left edge of the field it speaks of.
    const auto left = [pClient](const QWidget* pWidget) { return pWidget->mapTo(pClient, QPoint(0, 0)).x(); };
    QCOMPARE(left(pDlg->GetNameTip()), left(pDlg->GetNameEdit()));
    if (pDlg->GetSourceTip()) {
        QVERIFY(!pDlg->GetSourceTip()->text().isEmpty());
        VerifyShowsWhole(pDlg->GetSourceTip(), pClient);
        QCOMPARE(left(pDlg->GetSourceTip()), left(pDlg->GetSourceEdit()));
    }
    if (auto* pDesktop = qobject_cast<CDeskTopFileDlg*>(pDlg.get()))
        VerifyShowsWhole(pDesktop->GetTipText(), pClient);
    // Every other text of the form too: the captions of the fields, the URL's caption and the URL.
    for (const QLabel* pLabel : pClient->findChildren<QLabel*>()) {
        if (pLabel->isVisible() && !pLabel->text().isEmpty())
            VerifyShowsWhole(pLabel, pClient);
    }
}

void TestNewTaskDlg::protocolListShowsTheCurrentItem_data()
{
    AddKindColumn();
    QTest::newRow("local") << 0;
    QTest::newRow("stream") << 1;
    QTest::newRow("desktop") << 2;
}

// The highlighted row of the opened list looks different once its text is gone: the text shows.
void TestNewTaskDlg::protocolListShowsTheCurrentItem()
{
    QFETCH(int, kind);
    std::unique_ptr<CNewTaskDlg> pDlg = ShownDialog(kind);
    QVERIFY(pDlg);
    QComboBox* pCombo = pDlg->GetProtocolCombo();
    // A newly shown form starts on item 0, RTSP.
    QCOMPARE(pCombo->currentText(), QString("RTSP"));
    pCombo->showPopup();
    QAbstractItemView* pView = pCombo->view();
    // The popup does not have to be visible at once, so the test waits for it before grabbing the
    // row.
    QVERIFY(waitFor([&] { return pView->isVisible(); }));
    const QModelIndex current = pView->currentIndex();
    QCOMPARE(current.row(), 0);
    const QRect rcRow = pView->visualRect(current);
    const QImage imageWithText = pView->viewport()->grab(rcRow).toImage();
    pCombo->setItemText(0, QString());
    const QImage imageBlank = pView->viewport()->grab(rcRow).toImage();

    // The list is closed before the checks, so a failed check does not leave it open.
    pCombo->hidePopup();
    QVERIFY(!imageWithText.isNull());
    QVERIFY(imageWithText != imageBlank);
}

int main(int argc, char** argv)
{
    // The two ports handed over here are the same constants that the expected previews are built
    // from.
    return RunInEnglish<TestNewTaskDlg>(argc, argv, kRtspPort, kHlsPort);
}

#include "tst_flumino_dialogs.moc"
