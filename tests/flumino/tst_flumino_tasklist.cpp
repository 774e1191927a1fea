// The task list of the publisher: the control strip, the task table and its rows, as the main dialog
// drives them (adding tasks and reporting their states) and as the user clicks them.
#include "FluminoUiTests.h"
#include "MessageBoxes.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TaskUrl.h"
#include "WidgetCtrlArea.h"
#include "WidgetDataArea.h"
#include "WidgetsEx.h"
#include "WindowPosition.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kRtspPort = 9001;
constexpr int kHlsPort = 9002;

// Answers the next modal question box with OK or Cancel once it shows, remembering its texts.
struct QuestionAnswer {
    bool bAsked = false;
    QString strText;
    QString strTitle;
};

void AnswerNextQuestion(QuestionAnswer* pAnswer, bool bConfirm)
{
    QTimer::singleShot(0, [pAnswer, bConfirm]() {
        auto* pBox = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
        if (!pBox)
            return;
        pAnswer->bAsked = true;
        pAnswer->strText = pBox->GetText();
        pAnswer->strTitle = pBox->GetTitle();
        if (bConfirm)
            pBox->accept();
        else
            pBox->reject();
    });
}

// A press in the middle of a widget inside the table's viewport, delivered as Qt would: to the widget
// under the cursor, from where an unhandled press reaches the table.
void PressOn(QWidget* pWidget, Qt::MouseButton button)
{
    QTest::mousePress(pWidget, button, Qt::NoModifier, pWidget->rect().center());
    QTest::mouseRelease(pWidget, button, Qt::NoModifier, pWidget->rect().center());
}

} // namespace

// ---------------------------------------------------------------------------------------------------

class TestTaskUrl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compose_data();
    void compose();
    void usesSettingsAndAddress_data();
    void usesSettingsAndAddress();
};

void TestTaskUrl::compose_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("url");
    QTest::newRow("local rtsp") << 0 << 2 << "rtsp://1.2.3.4:9001/vod/abc12";
    QTest::newRow("stream rtsp") << 1 << 2 << "rtsp://1.2.3.4:9001/live/abc12";
    QTest::newRow("desktop rtsp") << 2 << 2 << "rtsp://1.2.3.4:9001/live/abc12";
    QTest::newRow("local hls") << 0 << 0 << "http://1.2.3.4:9001/abc12.m3u8";
    QTest::newRow("stream hls") << 1 << 0 << "http://1.2.3.4:9001/abc12.m3u8";
    QTest::newRow("desktop hls") << 2 << 0 << "http://1.2.3.4:9001/abc12.m3u8";
    QTest::newRow("unknown protocol") << 0 << 1 << "1.2.3.4:/abc12";
    QTest::newRow("unknown kind over rtsp") << 5 << 2 << "rtsp://1.2.3.4:9001/abc12";
}

void TestTaskUrl::compose()
{
    QFETCH(int, kind);
    QFETCH(int, protocol);
    QFETCH(QString, url);
    QCOMPARE(ComposeTaskUrl(kind, protocol, "1.2.3.4", 9001, "abc12"), url);
}

void TestTaskUrl::usesSettingsAndAddress_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("expected");
    QTest::newRow("rtsp port") << 2 << QString("rtsp://%1:%2/live/s1").arg(LocalIp()).arg(kRtspPort);
    QTest::newRow("hls port") << 0 << QString("http://%1:%2/s1.m3u8").arg(LocalIp()).arg(kHlsPort);
}

void TestTaskUrl::usesSettingsAndAddress()
{
    QFETCH(int, protocol);
    QFETCH(QString, expected);
    QCOMPARE(TaskUrl(1, protocol, "s1"), expected);
}

// ---------------------------------------------------------------------------------------------------

class TestPlayButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setState_data();
    void setState();
    void leftPress_data();
    void leftPress();
    void rightPressAsksNothing();
};

void TestPlayButton::setState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("tip");
    QTest::newRow("publishing") << 0 << 0 << true << "Pause";
    QTest::newRow("failed keeps the tip") << 1 << 1 << false << "Play";
    QTest::newRow("stopped") << 2 << 2 << true << "Play";
    QTest::newRow("unknown changes nothing") << 7 << 2 << true << "Play";
}

void TestPlayButton::setState()
{
    QFETCH(int, state);
    QFETCH(int, kept);
    QFETCH(bool, picture);
    QFETCH(QString, tip);
    QPlayButton button(4);
    QCOMPARE(button.GetState(), 2);
    QCOMPARE(button.alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    button.SetState(2);
    button.SetState(state);
    QCOMPARE(button.GetState(), kept);
    QCOMPARE(!button.pixmap(Qt::ReturnByValue).isNull(), picture);
    QCOMPARE(button.toolTip(), tip);
}

void TestPlayButton::leftPress_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("asked"); // -1: nothing asked
    QTest::newRow("stopped asks to publish") << 2 << 0;
    QTest::newRow("publishing asks to stop") << 0 << 2;
    QTest::newRow("failed asks nothing") << 1 << -1;
}

void TestPlayButton::leftPress()
{
    QFETCH(int, state);
    QFETCH(int, asked);
    QPlayButton button(9);
    button.SetState(state);
    QSignalSpy spy(&button, &QPlayButton::SigStateChange);
    QTest::mousePress(&button, Qt::LeftButton);
    if (asked < 0) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 9);
        QCOMPARE(int(spy.at(0).at(1).value<EPublishState>()), asked);
    }
    // The button waits for the report instead of changing itself.
    QCOMPARE(button.GetState(), state);
}

void TestPlayButton::rightPressAsksNothing()
{
    QPlayButton button(1);
    button.SetState(2);
    QSignalSpy spy(&button, &QPlayButton::SigStateChange);
    QTest::mousePress(&button, Qt::RightButton);
    QCOMPARE(spy.count(), 0);
}

// ---------------------------------------------------------------------------------------------------

class TestCtrlArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void form();
    void menuAsksForEachKind_data();
    void menuAsksForEachKind();
    void menuOpensWhereTheWindowIs();
    void deleteAndClearFollowTheTable();
};

void TestCtrlArea::form()
{
    WidgetCtrlArea strip;
    QVERIFY(strip.Init());
    QCOMPARE(strip.GetAddButton()->size(), QSize(66, 28));
    QVERIFY(!strip.GetAddButton()->BackgroundPixmap(CSkinButton::StateNormal).isNull());
    QVERIFY(!strip.GetAddButton()->StatePixmap(CSkinButton::StateNormal).isNull());
    QCOMPARE(strip.GetDelButton()->size(), QSize(16, 16));
    QCOMPARE(strip.GetClearButton()->size(), QSize(16, 16));
    QVERIFY(!strip.GetDelButton()->isEnabled());
    QVERIFY(!strip.GetClearButton()->isEnabled());
    QCOMPARE(strip.GetDelButton()->toolTip(), QString("Delete"));
    QCOMPARE(strip.GetClearButton()->toolTip(), QString("Clear"));
    QVERIFY(strip.GetDelButton()->styleSheet().contains("url(:/Resources/delete_hov.png)"));
    QVERIFY(strip.GetClearButton()->styleSheet().contains("#m_pSkinBtnClear:disabled"));
    QCOMPARE(strip.GetAddMenu()->size(), QSize(104, 84));
    const QList<QAction*> actions = strip.GetAddMenu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QString("Local"));
    QCOMPARE(actions[1]->text(), QString("Network"));
    QCOMPARE(actions[2]->text(), QString("Desktop"));
    for (const char* pszName : {"delete_nor", "delete_hov", "delete_dis", "clear_nor", "clear_hov", "clear_dis"})
        QVERIFY2(!QPixmap(QString(":/Resources/%1.png").arg(pszName)).isNull(), pszName);
}

void TestCtrlArea::menuAsksForEachKind_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("kind");
    QTest::newRow("local file") << 0 << int(FILE_ITEM_LOCAL);
    QTest::newRow("network stream") << 1 << int(FILE_ITEM_STREAM);
    QTest::newRow("desktop") << 2 << int(FILE_ITEM_DESKTOP);
}

void TestCtrlArea::menuAsksForEachKind()
{
    QFETCH(int, action);
    QFETCH(int, kind);
    WidgetCtrlArea strip;
    QVERIFY(strip.Init());
    QSignalSpy spy(&strip, &WidgetCtrlArea::SigAddTask);
    strip.show();
    QTest::mouseClick(strip.GetAddButton(), Qt::LeftButton);
    QVERIFY(strip.GetAddMenu()->isVisible());
    const QPoint ptExpected = strip.GetAddButton()->mapToGlobal(strip.GetAddButton()->rect().bottomLeft());
    QCOMPARE(strip.GetAddMenu()->pos().x(), ptExpected.x() + 10);
    strip.GetAddMenu()->actions()[action]->trigger();
    strip.GetAddMenu()->hide();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(spy.at(0).at(0).value<EFILEITEMTYPE>()), kind);
}

// The window system has the window at 400,250 while Qt still believes 0,0 (as openbox may leave a
// frameless window): the menu, which belongs to no window, opens under the button where it is.
void TestCtrlArea::menuOpensWhereTheWindowIs()
{
    const QPoint ptReal(400, 250);
    WidgetCtrlArea strip;
    QVERIFY(strip.Init());
    strip.setWindowFlags(Qt::FramelessWindowHint);
    strip.setGeometry(0, 0, 500, 40);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QCOMPARE(strip.mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
    SetWindowAreaReader([&](QWidget* pWindow, QRect* prcArea) {
        if (pWindow != &strip)
            return false;
        *prcArea = QRect(ptReal, strip.size());
        return true;
    });
    const QPoint ptButton = strip.GetAddButton()->mapTo(&strip, strip.GetAddButton()->rect().bottomLeft());
    QTest::mouseClick(strip.GetAddButton(), Qt::LeftButton);
    SetWindowAreaReader({});
    QVERIFY(strip.GetAddMenu()->isVisible());
    QCOMPARE(strip.GetAddMenu()->pos(), ptReal + ptButton + QPoint(10, 0));
    strip.GetAddMenu()->hide();
}

void TestCtrlArea::deleteAndClearFollowTheTable()
{
    WidgetCtrlArea strip;
    QVERIFY(strip.Init());
    QSignalSpy spyDel(&strip, &WidgetCtrlArea::SigDel);
    QSignalSpy spyClear(&strip, &WidgetCtrlArea::SigClear);
    strip.OnCtrlDisable(false);
    QVERIFY(strip.GetDelButton()->isEnabled());
    QVERIFY(strip.GetClearButton()->isEnabled());
    QTest::mouseClick(strip.GetDelButton(), Qt::LeftButton);
    QTest::mouseClick(strip.GetClearButton(), Qt::LeftButton);
    QCOMPARE(spyDel.count(), 1);
    QCOMPARE(spyClear.count(), 1);
    strip.OnCtrlDisable(true);
    QVERIFY(!strip.GetDelButton()->isEnabled());
    QVERIFY(!strip.GetClearButton()->isEnabled());
}

// ---------------------------------------------------------------------------------------------------

class TestDataArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void form();
    void addedRow_data();
    void addedRow();
    void unknownProtocolLeavesTheColumnEmpty();
    void stateReport_data();
    void stateReport();
    void reportTouchesOnlyItsRow();
    void reportStopsAtARowWithoutButton();
    void playButtonInRow_data();
    void playButtonInRow();
    void deleteActsOnTheClickedRow();
    void contextMenuActsOnTheRowItWasOpenedOn();
    void contextMenuOnEmptySpace();
    void clear_data();
    void clear();
    void clearOnEmptyTableAsksNothing();
    void stopAllTasksAsksNothing();
    void copy();
    void stoppedTextInBothLanguages_data();
    void stoppedTextInBothLanguages();

private:
    // Adds tasks 10, 11, ... as network-stream RTSP rows.
    void AddRows(int nCount);

    std::unique_ptr<WidgetDataArea> m_pArea;
};

void TestDataArea::init()
{
    m_pArea = std::make_unique<WidgetDataArea>();
    QVERIFY(m_pArea->Init());
    m_pArea->resize(900, 400);
    m_pArea->show();
}

void TestDataArea::cleanup()
{
    m_pArea.reset();
}

void TestDataArea::AddRows(int nCount)
{
    const int nFirst = m_pArea->GetTable()->rowCount();
    for (int i = 0; i < nCount; ++i)
        m_pArea->OnAddItem(1, 10 + nFirst + i, QString("task %1").arg(nFirst + i), 2, QString("name%1").arg(i));
    // Cell widgets get their geometry with the next layout pass.
    QApplication::processEvents();
}

void TestDataArea::form()
{
    QTableWidgetEx* pTable = m_pArea->GetTable();
    QCOMPARE(pTable->columnCount(), 6);
    const QStringList headers{"Operation", "Fluminocast Name", "Status", "Protocol", "Create Time", "Task URL"};
    const QList<int> widths{70, 120, 77, 80, 150};
    for (int nCol = 0; nCol < 6; ++nCol) {
        QCOMPARE(pTable->horizontalHeaderItem(nCol)->text(), headers[nCol]);
        if (nCol < widths.size())
            QCOMPARE(pTable->columnWidth(nCol), widths[nCol]);
    }
    QVERIFY(pTable->horizontalHeader()->stretchLastSection());
    QVERIFY(!pTable->verticalHeader()->isVisible());
    QCOMPARE(pTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(pTable->horizontalHeader()->height(), 32);
    QCOMPARE(m_pArea->GetUrlLabel()->text(), QString("Selected URL"));
    QCOMPARE(m_pArea->GetCopyButton()->GetCenterWndText(), QString("Copy"));
    QVERIFY(!m_pArea->GetCopyButton()->isEnabled());
    QCOMPARE(m_pArea->GetUrlEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(pTable->GetSelRow(), -1);
    QVERIFY(!QPixmap(":/Resources/transcoding_list_bg.png").isNull());
    const QList<QAction*> actions = pTable->GetMenu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QString("Delete"));
    QCOMPARE(actions[1]->text(), QString("Clear"));
    QCOMPARE(actions[2]->text(), QString("Copy"));
}

void TestDataArea::addedRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("protocolText");
    QTest::addColumn<QString>("url");
    const QString strIp = LocalIp();
    const QString strRtsp = QString("rtsp://%1:%2/").arg(strIp).arg(kRtspPort);
    const QString strHls = QString("http://%1:%2/abc12.m3u8").arg(strIp).arg(kHlsPort);
    QTest::newRow("local rtsp") << 0 << 2 << "RTSP" << strRtsp + "vod/abc12";
    QTest::newRow("stream rtsp") << 1 << 2 << "RTSP" << strRtsp + "live/abc12";
    QTest::newRow("desktop rtsp") << 2 << 2 << "RTSP" << strRtsp + "live/abc12";
    QTest::newRow("local hls") << 0 << 0 << "HLS" << strHls;
    QTest::newRow("stream hls") << 1 << 0 << "HLS" << strHls;
    QTest::newRow("desktop hls") << 2 << 0 << "HLS" << strHls;
}

void TestDataArea::addedRow()
{
    QFETCH(int, kind);
    QFETCH(int, protocol);
    QFETCH(QString, protocolText);
    QFETCH(QString, url);
    QSignalSpy spyZero(m_pArea.get(), &WidgetDataArea::SigTaskCountZero);
    m_pArea->OnAddItem(kind, 42, "  <b>my</b> task ", protocol, "abc12");
    QCOMPARE(m_pArea->GetTable()->rowCount(), 1);
    QPlayButton* pButton = m_pArea->PlayButtonAt(0);
    QVERIFY(pButton);
    QCOMPARE(pButton->GetTaskId(), 42);
    QCOMPARE(pButton->GetState(), 1);
    QVERIFY(pButton->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!pButton->isWindow());
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_NAME)->text(), QString("  <b>my</b> task "));
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_STATE)->text(), QString("Failed"));
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_PROTOCOL)->text(), protocolText);
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_URL)->text(), url);
    const QString strTime = m_pArea->LabelAt(0, WidgetDataArea::COL_TIME)->text();
    QVERIFY2(QDateTime::fromString(strTime, "yyyy.MM.dd hh:mm:ss").isValid(), qPrintable(strTime));
    for (int nCol = WidgetDataArea::COL_NAME; nCol < WidgetDataArea::COL_COUNT; ++nCol) {
        QCOMPARE(m_pArea->LabelAt(0, nCol)->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(m_pArea->LabelAt(0, nCol)->textFormat(), Qt::PlainText);
    }
    // A new row changes neither the strip nor the selection.
    QCOMPARE(spyZero.count(), 0);
    QCOMPARE(m_pArea->GetTable()->GetSelRow(), -1);
}

void TestDataArea::unknownProtocolLeavesTheColumnEmpty()
{
    m_pArea->OnAddItem(0, 1, "t", 1, "abc12");
    QVERIFY(!m_pArea->LabelAt(0, WidgetDataArea::COL_PROTOCOL));
    QVERIFY(m_pArea->PlayButtonAt(0));
    QVERIFY(m_pArea->LabelAt(0, WidgetDataArea::COL_URL));
}

void TestDataArea::stateReport_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("publishing") << 0 << false << "Succeeded" << true << 1;
    QTest::newRow("failed") << 1 << false << "Failed" << false << 1;
    QTest::newRow("stopped") << 2 << false << "Pause" << true << 1;
    QTest::newRow("stopped and removed") << 2 << true << "" << false << 0;
    QTest::newRow("remove only with a stop") << 0 << true << "Succeeded" << true << 1;
}

void TestDataArea::stateReport()
{
    QFETCH(int, state);
    QFETCH(bool, remove);
    QFETCH(QString, text);
    QFETCH(bool, picture);
    QFETCH(int, rowsLeft);
    AddRows(1);
    m_pArea->OnTableItemChanged(0, 3);
    QVERIFY(m_pArea->GetCopyButton()->isEnabled());
    QSignalSpy spyZero(m_pArea.get(), &WidgetDataArea::SigTaskCountZero);
    m_pArea->OnUpdateTable(STTASKINFO{state, 10, remove});
    QCOMPARE(m_pArea->GetTable()->rowCount(), rowsLeft);
    QCOMPARE(spyZero.count(), 1);
    QCOMPARE(spyZero.at(0).at(0).toBool(), rowsLeft == 0);
    if (rowsLeft == 0) {
        QVERIFY(m_pArea->GetUrlEdit()->text().isEmpty());
        QVERIFY(!m_pArea->GetCopyButton()->isEnabled());
        return;
    }
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_STATE)->text(), text);
    QPlayButton* pButton = m_pArea->PlayButtonAt(0);
    QCOMPARE(pButton->GetState(), state);
    QCOMPARE(!pButton->pixmap(Qt::ReturnByValue).isNull(), picture);
}

void TestDataArea::reportTouchesOnlyItsRow()
{
    AddRows(3);
    m_pArea->OnUpdateTable(STTASKINFO{0, 11, false});
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_STATE)->text(), QString("Failed"));
    QCOMPARE(m_pArea->LabelAt(1, WidgetDataArea::COL_STATE)->text(), QString("Succeeded"));
    QCOMPARE(m_pArea->LabelAt(2, WidgetDataArea::COL_STATE)->text(), QString("Failed"));

    // Removing one of several rows empties the URL line but leaves Copy usable for the others.
    m_pArea->OnTableItemChanged(2, 0);
    QSignalSpy spyZero(m_pArea.get(), &WidgetDataArea::SigTaskCountZero);
    m_pArea->OnUpdateTable(STTASKINFO{2, 11, true});
    QCOMPARE(m_pArea->GetTable()->rowCount(), 2);
    QCOMPARE(m_pArea->PlayButtonAt(0)->GetTaskId(), 10);
    QCOMPARE(m_pArea->PlayButtonAt(1)->GetTaskId(), 12);
    QVERIFY(m_pArea->GetUrlEdit()->text().isEmpty());
    QVERIFY(m_pArea->GetCopyButton()->isEnabled());
    QCOMPARE(spyZero.count(), 1);
    QCOMPARE(spyZero.at(0).at(0).toBool(), false);

    // An id no row holds changes nothing but still tells the strip the count.
    m_pArea->OnUpdateTable(STTASKINFO{0, 99, false});
    QCOMPARE(m_pArea->LabelAt(0, WidgetDataArea::COL_STATE)->text(), QString("Failed"));
    QCOMPARE(spyZero.count(), 2);
}

void TestDataArea::reportStopsAtARowWithoutButton()
{
    AddRows(1);
    // A row whose widgets could not be made (as after a failed connection) ends every walk.
    m_pArea->GetTable()->InsertRow(0);
    AddRows(1);
    QSignalSpy spyZero(m_pArea.get(), &WidgetDataArea::SigTaskCountZero);
    m_pArea->OnUpdateTable(STTASKINFO{0, 12, false});
    QCOMPARE(m_pArea->LabelAt(2, WidgetDataArea::COL_STATE)->text(), QString("Failed"));
    QCOMPARE(spyZero.count(), 0);

    // Stopping everything walks from the last row up and ends there too.
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    m_pArea->StopAllTasks();
    QCOMPARE(spyStop.count(), 2);
    QCOMPARE(spyStop.at(0).at(0).toInt(), 12);
    QCOMPARE(spyStop.at(1).at(0).toInt(), 10);
}

void TestDataArea::playButtonInRow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("started");
    QTest::addColumn<int>("stopped");
    QTest::newRow("stopped row starts") << 2 << 1 << 0;
    QTest::newRow("publishing row stops") << 0 << 0 << 1;
    QTest::newRow("failed row does nothing") << 1 << 0 << 0;
}

void TestDataArea::playButtonInRow()
{
    QFETCH(int, state);
    QFETCH(int, started);
    QFETCH(int, stopped);
    AddRows(2);
    m_pArea->OnUpdateTable(STTASKINFO{state, 11, false});
    QSignalSpy spyStart(m_pArea.get(), &WidgetDataArea::SigStartTask);
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    PressOn(m_pArea->PlayButtonAt(1), Qt::LeftButton);
    QCOMPARE(spyStart.count(), started);
    QCOMPARE(spyStop.count(), stopped);
    if (started)
        QCOMPARE(spyStart.at(0).at(0).toInt(), 11);
    if (stopped) {
        QCOMPARE(spyStop.at(0).at(0).toInt(), 11);
        QCOMPARE(spyStop.at(0).at(1).toBool(), false);
    }
}

void TestDataArea::deleteActsOnTheClickedRow()
{
    AddRows(3);
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    // Nothing is selected after an insertion.
    m_pArea->OnDelItem();
    QCOMPARE(spyStop.count(), 0);

    PressOn(m_pArea->LabelAt(1, WidgetDataArea::COL_TIME), Qt::LeftButton);
    QCOMPARE(m_pArea->GetTable()->GetSelRow(), 1);
    QCOMPARE(m_pArea->GetUrlEdit()->text(), m_pArea->LabelAt(1, WidgetDataArea::COL_URL)->text());
    QVERIFY(m_pArea->GetCopyButton()->isEnabled());
    m_pArea->OnDelItem();
    QCOMPARE(spyStop.count(), 1);
    QCOMPARE(spyStop.at(0).at(0).toInt(), 11);
    QCOMPARE(spyStop.at(0).at(1).toBool(), true);
    // The row stays until its removal is reported; then nothing is selected any more.
    QCOMPARE(m_pArea->GetTable()->rowCount(), 3);
    m_pArea->OnUpdateTable(STTASKINFO{2, 11, true});
    QCOMPARE(m_pArea->GetTable()->GetSelRow(), -1);
    m_pArea->OnDelItem();
    QCOMPARE(spyStop.count(), 1);

    // A left press below the last row selects nothing.
    PressOn(m_pArea->LabelAt(0, WidgetDataArea::COL_NAME), Qt::LeftButton);
    QCOMPARE(m_pArea->GetTable()->GetSelRow(), 0);
    QWidget* pViewport = m_pArea->GetTable()->viewport();
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(20, pViewport->height() - 3));
    QCOMPARE(m_pArea->GetTable()->GetSelRow(), -1);
}

void TestDataArea::contextMenuActsOnTheRowItWasOpenedOn()
{
    AddRows(3);
    QTableWidgetEx* pTable = m_pArea->GetTable();
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    PressOn(m_pArea->LabelAt(0, WidgetDataArea::COL_NAME), Qt::LeftButton);
    QCOMPARE(pTable->GetSelRow(), 0);

    QTest::mousePress(m_pArea->LabelAt(2, WidgetDataArea::COL_URL), Qt::RightButton);
    QVERIFY(pTable->GetMenu()->isVisible());
    QVERIFY(pTable->GetActionDel()->isEnabled());
    QVERIFY(pTable->GetActionCopy()->isEnabled());
    QVERIFY(pTable->GetActionClear()->isEnabled());
    pTable->GetMenu()->hide();

    // Copy from the menu takes the URL of the row under the menu, not of the row clicked before.
    pTable->GetActionCopy()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), m_pArea->LabelAt(2, WidgetDataArea::COL_URL)->text());
    pTable->GetActionDel()->trigger();
    QCOMPARE(spyStop.count(), 1);
    QCOMPARE(spyStop.at(0).at(0).toInt(), 12);
    QCOMPARE(spyStop.at(0).at(1).toBool(), true);
}

void TestDataArea::contextMenuOnEmptySpace()
{
    QTableWidgetEx* pTable = m_pArea->GetTable();
    QWidget* pViewport = pTable->viewport();
    const QPoint ptEmpty(20, pViewport->height() - 3);
    QTest::mousePress(pViewport, Qt::RightButton, Qt::NoModifier, ptEmpty);
    QVERIFY(pTable->GetMenu()->isVisible());
    QVERIFY(!pTable->GetActionDel()->isEnabled());
    QVERIFY(!pTable->GetActionCopy()->isEnabled());
    QVERIFY(!pTable->GetActionClear()->isEnabled());
    pTable->GetMenu()->hide();

    AddRows(2);
    QTest::mousePress(pViewport, Qt::RightButton, Qt::NoModifier, ptEmpty);
    QVERIFY(!pTable->GetActionDel()->isEnabled());
    QVERIFY(!pTable->GetActionCopy()->isEnabled());
    QVERIFY(pTable->GetActionClear()->isEnabled());
    pTable->GetMenu()->hide();
}

void TestDataArea::clear_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestDataArea::clear()
{
    QFETCH(bool, confirm);
    AddRows(3);
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    QuestionAnswer answer;
    AnswerNextQuestion(&answer, confirm);
    // The table's menu Clear and the strip's Clear end in the same slot.
    m_pArea->GetTable()->GetActionClear()->trigger();
    QVERIFY(answer.bAsked);
    QCOMPARE(answer.strTitle, QString("Hint"));
    QCOMPARE(answer.strText, QString("The file list will be cleared. Continue?"));
    if (!confirm) {
        QCOMPARE(spyStop.count(), 0);
        return;
    }
    QCOMPARE(spyStop.count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(spyStop.at(i).at(0).toInt(), 12 - i);
        QCOMPARE(spyStop.at(i).at(1).toBool(), true);
    }
    // Rows go only with the reports.
    QCOMPARE(m_pArea->GetTable()->rowCount(), 3);
}

void TestDataArea::clearOnEmptyTableAsksNothing()
{
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    QuestionAnswer answer;
    AnswerNextQuestion(&answer, true);
    m_pArea->OnClear();
    QApplication::processEvents();
    QVERIFY(!answer.bAsked);
    QCOMPARE(spyStop.count(), 0);
}

void TestDataArea::stopAllTasksAsksNothing()
{
    AddRows(2);
    QSignalSpy spyStop(m_pArea.get(), &WidgetDataArea::SigStopTask);
    QuestionAnswer answer;
    AnswerNextQuestion(&answer, false);
    m_pArea->StopAllTasks();
    QApplication::processEvents();
    QVERIFY(!answer.bAsked);
    QCOMPARE(spyStop.count(), 2);
    QCOMPARE(spyStop.at(0).at(0).toInt(), 11);
    QCOMPARE(spyStop.at(1).at(0).toInt(), 10);
    QVERIFY(spyStop.at(1).at(1).toBool());
}

void TestDataArea::copy()
{
    AddRows(2);
    QApplication::clipboard()->setText("something else");
    // Copy with nothing chosen puts the empty text there.
    m_pArea->OnCopyClicpBroad();
    QCOMPARE(QApplication::clipboard()->text(), QString());

    PressOn(m_pArea->LabelAt(1, WidgetDataArea::COL_STATE), Qt::LeftButton);
    const QString strUrl = m_pArea->LabelAt(1, WidgetDataArea::COL_URL)->text();
    QCOMPARE(m_pArea->GetUrlEdit()->text(), strUrl);
    QVERIFY(m_pArea->GetCopyButton()->isEnabled());
    QTest::mousePress(m_pArea->GetCopyButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), strUrl);
    QTest::mouseRelease(m_pArea->GetCopyButton(), Qt::LeftButton);
}

void TestDataArea::stoppedTextInBothLanguages_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Simplified Chinese") << 1;
    QTest::newRow("English") << 2;
}

void TestDataArea::stoppedTextInBothLanguages()
{
    QFETCH(int, language);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    WidgetDataArea area;
    const bool bInit = area.Init();
    area.OnAddItem(0, 5, "t", 2, "abc12");
    area.OnUpdateTable(STTASKINFO{2, 5, false});
    const QString strStopped = area.LabelAt(0, WidgetDataArea::COL_STATE)->text();
    area.OnUpdateTable(STTASKINFO{0, 5, false});
    const QString strPublishing = area.LabelAt(0, WidgetDataArea::COL_STATE)->text();
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    QVERIFY(bInit);
    // No table has a text for a stopped task: the default shows in both.
    QCOMPARE(strStopped, QString("Pause"));
    QCOMPARE(strPublishing == "Succeeded", language == 2);
}

// ---------------------------------------------------------------------------------------------------

int main(int argc, char** argv)
{
    return RunInEnglish<TestTaskUrl, TestPlayButton, TestCtrlArea, TestDataArea>(argc, argv, kRtspPort, kHlsPort);
}

#include "tst_flumino_tasklist.moc"
