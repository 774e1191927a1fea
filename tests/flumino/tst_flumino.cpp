// The main dialog of Flumino over stand-in task threads that report like the real ones (from a
// thread of their own, so the reports arrive queued): the language it starts in, each kind of task
// through its table row, the context menu, the desktop limit, the result boxes and closing.
#include "CDeskTopFileDlg.h"
#include "CLocalFileDlg.h"
#include "CStreamFileDlg.h"
#include "CLanguageParser.h"
#include "CThread.h"
#include "ConfigLocation.h"
#include "ElidedCellLabel.h"
#include "Flumino.h"
#include "GlobalCfgHelper.h"
#include "MessageBoxProbe.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "WidgetDataArea.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>

namespace {

// What the stand-ins and the dialog did, in order.
QStringList g_log;

// Tasks whose removal only ends once every one of them has been asked to stop: closing that waits
// for each task before asking the next would leave the first waiting alone (for nBoundMs at most).
struct StopTogether {
    int nTasks = 0;
    int nBoundMs = 10000;
    std::atomic<int> nAsked{0};
    std::atomic<int> nWaitedAlone{0};
    std::atomic<bool> bGaveUp{false}; // one waited in vain: the others do not wait too
};

// A task thread that publishes at once: every start reports 0, a stop reports 2 and a stop with
// removal ends the run after its report.
class FakeTaskThread : public CThread {
public:
    explicit FakeTaskThread(bool bStartable, StopTogether* pTogether = nullptr)
        : m_bStartable(bStartable), m_pTogether(pTogether)
    {}
    ~FakeTaskThread() override
    {
        m_bRemove = true;
        m_bStopRequest = true;
        wait();
        g_log << QStringLiteral("deleted %1").arg(m_nTaskId);
    }

    // Like the real threads, a resume keeps the id of the first start.
    bool SetTaskAndStart(const QString&, const QString&, const QString&, int, int nTaskId) override
    {
        if (m_nTaskId < 0)
            m_nTaskId = nTaskId;
        g_log << QStringLiteral("start %1").arg(nTaskId);
        if (!m_bStartable)
            return false;
        m_bResume = true;
        if (!isRunning())
            start();
        return true;
    }

    bool StopTask(int nTaskId, bool bRemove) override
    {
        g_log << QStringLiteral("stop %1%2").arg(nTaskId).arg(bRemove ? " remove" : "");
        m_bRemove = bRemove;
        m_bStopRequest = true;
        if (m_pTogether && bRemove)
            ++m_pTogether->nAsked;
        return true;
    }

protected:
    void run() override
    {
        for (;;) {
            if (m_bResume.exchange(false))
                Report(PUBLISH_SUCCEEDED);
            if (m_bStopRequest.exchange(false)) {
                const bool bRemove = m_bRemove;
                if (bRemove && m_pTogether)
                    WaitForTheOthers();
                Report(PUBLISH_STOPPED, bRemove);
                if (bRemove)
                    return;
            }
            msleep(2);
        }
    }

private:
    void WaitForTheOthers()
    {
        QElapsedTimer t;
        t.start();
        while (m_pTogether->nAsked < m_pTogether->nTasks && !m_pTogether->bGaveUp) {
            if (t.elapsed() > m_pTogether->nBoundMs) {
                ++m_pTogether->nWaitedAlone;
                m_pTogether->bGaveUp = true;
                return;
            }
            msleep(2);
        }
    }

    const bool m_bStartable;
    StopTogether* const m_pTogether;
    std::atomic<bool> m_bResume{false};
};

class TestableFlumino : public Flumino {
public:
    bool m_bThreadsStart = true;
    StopTogether* m_pTogether = nullptr;

protected:
    CThread* NewTaskThread(int nType) override
    {
        return nType >= FILE_ITEM_LOCAL && nType <= FILE_ITEM_DESKTOP ? new FakeTaskThread(m_bThreadsStart, m_pTogether)
                                                                      : nullptr;
    }
    void StopServers() override { g_log << QStringLiteral("servers stopped"); }
};

// The row of a task, -1 when the table has none.
int RowOf(Flumino& dlg, int nTaskId)
{
    WidgetDataArea* pArea = dlg.GetDataArea();
    for (int nRow = 0; nRow < pArea->GetTable()->rowCount(); ++nRow) {
        QPlayButton* pButton = pArea->PlayButtonAt(nRow);
        if (pButton && pButton->GetTaskId() == nTaskId)
            return nRow;
    }
    return -1;
}

QString CellText(Flumino& dlg, int nRow, int nColumn)
{
    QLabel* pLabel = dlg.GetDataArea()->LabelAt(nRow, nColumn);
    return pLabel ? pLabel->text() : QStringLiteral("<no label>");
}

// Publishes a task as an accepted new-task dialog does; its id.
int Publish(Flumino& dlg, int nType, int nProtocol, const QString& strName, const QString& strTail)
{
    QSignalSpy spyAdd(&dlg, &Flumino::SigAddItem);
    dlg.OnPublic(nType, nProtocol, strName, QStringLiteral("source"), strTail);
    return spyAdd.isEmpty() ? -1 : spyAdd.first().at(1).toInt();
}

bool WaitForState(Flumino& dlg, int nTaskId, const QString& strState)
{
    return waitFor([&] {
        const int nRow = RowOf(dlg, nTaskId);
        return nRow >= 0 && CellText(dlg, nRow, WidgetDataArea::COL_STATE) == strState;
    });
}

} // namespace

class TestFlumino : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void language_data();
    void language();
    void taskLifecycle_data();
    void taskLifecycle();
    void idsNotReused();
    void contextMenuRemovesItsRow();
    void unstartedTaskLeaves();
    void oneDesktopTask();
    void resultBoxes_data();
    void resultBoxes();
    void closeStopsTasksThenServers();
    void closeStopsManyTasksTogether();
    void tableFitsTheWindow_data();
    void tableFitsTheWindow();
    void longCellTextsKeepTheirEnds_data();
    void longCellTextsKeepTheirEnds();
    void selectingARowLeavesTheHeaderAsItIs_data();
    void selectingARowLeavesTheHeaderAsItIs();
    void taskDialogOpensOverTheWindow_data();
    void taskDialogOpensOverTheWindow();

private:
    bool MakeDialog(int nLanguage = 2);
    QTemporaryDir m_config;
    std::unique_ptr<TestableFlumino> m_pDlg;
};

void TestFlumino::initTestCase()
{
    QVERIFY(m_config.isValid());
    SetConfigFolder(m_config.path());
    CServerConfig::GetInstance()->SetRtspPort(9001);
    CServerConfig::GetInstance()->SetHlsPort(9002);
}

void TestFlumino::init()
{
    g_log.clear();
    QFile::remove(QDir(m_config.path()).filePath("GlobalConfig.xml"));
}

void TestFlumino::cleanup()
{
    m_pDlg.reset();
    TakeBoxes();
}

bool TestFlumino::MakeDialog(int nLanguage)
{
    m_pDlg = std::make_unique<TestableFlumino>();
    if (!m_pDlg->Init(true, nLanguage))
        return false;
    m_pDlg->show();
    return QTest::qWaitForWindowExposed(m_pDlg.get());
}

void TestFlumino::language_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("configLanguage"); // 0: no GlobalConfig.xml, -1: an unreadable one
    QTest::addColumn<int>("systemLangId");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    const QString strEn = QStringLiteral("Fluminocast");
    const QString strZh = QString::fromUtf8("流媒体发布");
    QTest::newRow("argument 1 over config 2") << true << 1 << 2 << 1033 << 1 << strZh;
    QTest::newRow("argument 2 over config 1") << true << 2 << 1 << 2052 << 2 << strEn;
    QTest::newRow("argument 7 is English") << true << 7 << 1 << 2052 << 7 << strEn;
    QTest::newRow("no argument, config 1") << false << 0 << 1 << 1033 << 1 << strZh;
    QTest::newRow("no argument, config 2") << false << 0 << 2 << 2052 << 2 << strEn;
    QTest::newRow("not taken, config 1") << true << 0 << 1 << 1033 << 1 << strZh;
    QTest::newRow("no config, Chinese system") << false << 0 << 0 << 2052 << 1 << strZh;
    QTest::newRow("no config, other system") << false << 0 << 0 << 1028 << 2 << strEn;
    QTest::newRow("unreadable config, Chinese system") << false << 0 << -1 << 2052 << 1 << strZh;
}

void TestFlumino::language()
{
    QFETCH(bool, given);
    QFETCH(int, argument);
    QFETCH(int, configLanguage);
    QFETCH(int, systemLangId);
    QFETCH(int, language);
    QFETCH(QString, title);
    const QString strConfig = QDir(m_config.path()).filePath("GlobalConfig.xml");
    if (configLanguage > 0) {
        AllGlobalConfig config;
        config.nLanguage = configLanguage;
        QVERIFY(GlobalCfgHelper::WriteConfigFile(strConfig, &config));
    } else if (configLanguage < 0) {
        QFile file(strConfig);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<GlobalConfig><Language>");
    }
    const auto saved = Flumino::s_systemLangId;
    Flumino::s_systemLangId = [systemLangId] { return systemLangId; };
    TestableFlumino dlg;
    const bool bInit = dlg.Init(given, argument);
    Flumino::s_systemLangId = saved;
    QVERIFY(bInit);
    QCOMPARE(dlg.Language(), language);
    QCOMPARE(dlg.windowTitle(), title);
    QCOMPARE(QtOwnTextsLanguage(), language == 1 ? 1 : 2);
    // The key missing from both tables shows its built-in text in either language.
    QString strPause;
    QVERIFY(!CLanguageParser::FindString("IDS_TRS_PAUSE", strPause, QStringLiteral("Pause")));
}

void TestFlumino::taskLifecycle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("protocolText");
    QTest::addColumn<QString>("path");
    for (int nType : {int(FILE_ITEM_LOCAL), int(FILE_ITEM_STREAM), int(FILE_ITEM_DESKTOP)}) {
        const QString strPath = nType == FILE_ITEM_LOCAL ? "vod/" : "live/";
        QTest::addRow("kind %d, RTSP", nType) << nType << int(PROTOCOL_RTSP) << "RTSP" << strPath;
        QTest::addRow("kind %d, HLS", nType) << nType << int(PROTOCOL_HLS) << "HLS" << QString();
    }
}

// A task's row from creation through publishing, a stop from its play button, a resume and its
// removal; the dialog's map follows.
void TestFlumino::taskLifecycle()
{
    QFETCH(int, type);
    QFETCH(int, protocol);
    QFETCH(QString, protocolText);
    QFETCH(QString, path);
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const int nId = Publish(dlg, type, protocol, QStringLiteral("My task"), QStringLiteral("abc12"));
    QVERIFY(nId >= 0);
    QVERIFY(dlg.Tasks().contains(nId));
    QCOMPARE(dlg.Tasks().value(nId).iType, type);

    const int nRow = RowOf(dlg, nId);
    QVERIFY(nRow >= 0);
    QCOMPARE(CellText(dlg, nRow, WidgetDataArea::COL_NAME), QStringLiteral("My task"));
    QCOMPARE(CellText(dlg, nRow, WidgetDataArea::COL_PROTOCOL), protocolText);
    const QDateTime created =
        QDateTime::fromString(CellText(dlg, nRow, WidgetDataArea::COL_TIME), QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    QVERIFY2(created.isValid(), qPrintable(CellText(dlg, nRow, WidgetDataArea::COL_TIME)));
    QVERIFY(created >= before && created <= QDateTime::currentDateTime().addSecs(1));
    QString strHost;
    GetLocalIP(strHost);
    const QString strUrl = protocol == PROTOCOL_HLS ? "http://" + strHost + ":9002/abc12.m3u8"
                                                    : "rtsp://" + strHost + ":9001/" + path + "abc12";
    QCOMPARE(CellText(dlg, nRow, WidgetDataArea::COL_URL), strUrl);

    QVERIFY(WaitForState(dlg, nId, QStringLiteral("Succeeded")));
    QPlayButton* pButton = dlg.GetDataArea()->PlayButtonAt(nRow);
    QCOMPARE(pButton->GetState(), int(PUBLISH_SUCCEEDED));

    // The play button of a publishing task stops it; a stopped task's resumes it.
    QTest::mousePress(pButton, Qt::LeftButton);
    QVERIFY(WaitForState(dlg, nId, QStringLiteral("Pause")));
    QCOMPARE(pButton->GetState(), int(PUBLISH_STOPPED));
    QVERIFY(dlg.Tasks().value(nId).pThread);
    QTest::mousePress(pButton, Qt::LeftButton);
    QVERIFY(WaitForState(dlg, nId, QStringLiteral("Succeeded")));
    QCOMPARE(g_log,
             (QStringList{QString("start %1").arg(nId), QString("stop %1").arg(nId), QString("start %1").arg(nId)}));

    QSignalSpy spyDesk(&dlg, &Flumino::SigDelDeskTask);
    dlg.OnStopTask(nId, true);
    QVERIFY(!dlg.Tasks().value(nId).pThread);
    QVERIFY(g_log.contains(QString("deleted %1").arg(nId)));
    QVERIFY(waitFor([&] { return !dlg.Tasks().contains(nId); }));
    QCOMPARE(RowOf(dlg, nId), -1);
    QCOMPARE(dlg.GetDataArea()->GetTable()->rowCount(), 0);
    QCOMPARE(spyDesk.count(), type == FILE_ITEM_DESKTOP ? 1 : 0);
}

void TestFlumino::idsNotReused()
{
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    const int nFirst = Publish(dlg, FILE_ITEM_LOCAL, PROTOCOL_RTSP, "a", "n1");
    const int nSecond = Publish(dlg, FILE_ITEM_STREAM, PROTOCOL_HLS, "b", "n2");
    QCOMPARE(nSecond, nFirst + 1);
    dlg.OnStopTask(nSecond, true);
    QVERIFY(waitFor([&] { return !dlg.Tasks().contains(nSecond); }));
    QCOMPARE(Publish(dlg, FILE_ITEM_LOCAL, PROTOCOL_RTSP, "c", "n3"), nSecond + 1);

    // A removed task cannot be started again.
    g_log.clear();
    dlg.OnStartTask(nSecond);
    dlg.OnStopTask(nSecond, false);
    QVERIFY(g_log.isEmpty());
    QCOMPARE(dlg.Tasks().size(), 2);
}

// Delete in the table's menu removes the row the menu was opened on, whatever row was clicked before.
void TestFlumino::contextMenuRemovesItsRow()
{
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    const int nA = Publish(dlg, FILE_ITEM_LOCAL, PROTOCOL_RTSP, "A", "aaaaa");
    const int nB = Publish(dlg, FILE_ITEM_STREAM, PROTOCOL_RTSP, "B", "bbbbb");
    const int nC = Publish(dlg, FILE_ITEM_DESKTOP, PROTOCOL_HLS, "C", "ccccc");
    QVERIFY(WaitForState(dlg, nC, QStringLiteral("Succeeded")));
    QTableWidgetEx* pTable = dlg.GetDataArea()->GetTable();
    const auto cellCentre = [&](int nTaskId) {
        return pTable->visualRect(pTable->model()->index(RowOf(dlg, nTaskId), WidgetDataArea::COL_NAME)).center();
    };

    QTest::mousePress(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(nA));
    QTest::mouseRelease(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(nA));
    QTest::mousePress(pTable->viewport(), Qt::RightButton, Qt::NoModifier, cellCentre(nB));
    QVERIFY(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    QVERIFY(pTable->GetActionDel()->isEnabled());
    pTable->GetActionDel()->trigger();
    QApplication::activePopupWidget()->close();
    QVERIFY(waitFor([&] { return !dlg.Tasks().contains(nB); }));
    QCOMPARE(RowOf(dlg, nB), -1);
    QVERIFY(RowOf(dlg, nA) >= 0);
    QVERIFY(RowOf(dlg, nC) >= 0);
    QVERIFY(dlg.Tasks().contains(nA));
    QVERIFY(dlg.Tasks().contains(nC));
}

// A task whose thread never ran leaves the table too when it is removed.
void TestFlumino::unstartedTaskLeaves()
{
    QVERIFY(MakeDialog());
    TestableFlumino& dlg = *m_pDlg;
    dlg.m_bThreadsStart = false;
    const int nId = Publish(dlg, FILE_ITEM_LOCAL, PROTOCOL_RTSP, "never", "nnnnn");
    QVERIFY(RowOf(dlg, nId) >= 0);
    QCOMPARE(CellText(dlg, RowOf(dlg, nId), WidgetDataArea::COL_STATE), QStringLiteral("Failed"));
    dlg.OnStopTask(nId, true);
    QVERIFY(waitFor([&] { return !dlg.Tasks().contains(nId) && RowOf(dlg, nId) < 0; }));
}

void TestFlumino::oneDesktopTask()
{
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    const int nId = Publish(dlg, FILE_ITEM_DESKTOP, PROTOCOL_RTSP, "desk", "ddddd");
    int nOpened = 0;
    const auto closeIfOpen = [&] {
        if (dlg.GetDeskTopFileDlg()->isVisible()) {
            ++nOpened;
            dlg.GetDeskTopFileDlg()->reject();
        }
    };
    QTimer::singleShot(0, closeIfOpen);
    dlg.OnShowDlg(FILE_ITEM_DESKTOP);
    QCoreApplication::processEvents();
    QCOMPARE(nOpened, 0);
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().strText, QStringLiteral("Only one desktop fluminocast task can be created."));
    QCOMPARE(boxes.first().strTitle, QString());

    QSignalSpy spyDesk(&dlg, &Flumino::SigDelDeskTask);
    dlg.OnStopTask(nId, true);
    QVERIFY(spyDesk.wait());
    QTimer::singleShot(0, closeIfOpen);
    dlg.OnShowDlg(FILE_ITEM_DESKTOP);
    QCOMPARE(nOpened, 1);
    QVERIFY(TakeBoxes().isEmpty());
}

void TestFlumino::resultBoxes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString strVideo = "Creating fluminocast failed. The video encoding format is not supported.";
    QTest::newRow("0") << 0 << QString() << QString();
    QTest::newRow("1") << 1 << "Hint"
                       << "it will be silent because the audio encoding format is not supported.";
    QTest::newRow("2") << 2 << "Hint" << strVideo;
    QTest::newRow("3") << 3 << "Hint" << strVideo;
    QTest::newRow("4") << 4 << "Hint"
                       << "Error";
    QTest::newRow("5") << 5 << QString() << QString();
    QTest::newRow("19") << 19 << "Hint"
                        << "Creating fluminocast failed. Failed to get the network stream.";
    QTest::newRow("35") << 35 << "Hint"
                        << "Creating fluminocast failed. Failed to get the desktop stream.";
    QTest::newRow("67") << 67 << "Hint"
                        << "An error occurred and the task stopped.";
    QTest::newRow("131") << 131 << "Hint"
                         << "Creating fluminocast failed. Failed to open the file.";
    QTest::newRow("259") << 259 << "Hint"
                         << "Creating fluminocast failed. The system format is not supported.";
}

void TestFlumino::resultBoxes()
{
    QFETCH(int, code);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QVERIFY(MakeDialog());
    TakeBoxes();
    m_pDlg->OnDetRet(code);
    m_pDlg->OnDetRet(code);
    const QList<ShownBox> boxes = TakeBoxes();
    if (text.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        return;
    }
    // Each report brings its own box.
    QCOMPARE(boxes.size(), 2);
    for (const ShownBox& box : boxes) {
        QCOMPARE(box.strTitle, title);
        QCOMPARE(box.strText, text);
    }
}

// Closing asks every task to stop and be removed, the last row first, then waits for their threads;
// every thread is gone before the servers stop.
void TestFlumino::closeStopsTasksThenServers()
{
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    const int nA = Publish(dlg, FILE_ITEM_LOCAL, PROTOCOL_RTSP, "A", "aaaaa");
    const int nB = Publish(dlg, FILE_ITEM_DESKTOP, PROTOCOL_HLS, "B", "bbbbb");
    const int nC = Publish(dlg, FILE_ITEM_STREAM, PROTOCOL_RTSP, "C", "ccccc");
    QVERIFY(WaitForState(dlg, nC, QStringLiteral("Succeeded")));
    g_log.clear();
    QVERIFY(dlg.close());
    QCOMPARE(g_log,
             (QStringList{QString("stop %1 remove").arg(nC), QString("stop %1 remove").arg(nB),
                          QString("stop %1 remove").arg(nA), QString("deleted %1").arg(nC),
                          QString("deleted %1").arg(nB), QString("deleted %1").arg(nA), "servers stopped"}));
}

// With many tasks, closing stops them side by side: no task's stop waits for another's to end, and
// every thread has ended before the servers stop.
void TestFlumino::closeStopsManyTasksTogether()
{
    QVERIFY(MakeDialog());
    StopTogether together;
    together.nTasks = 35;
    m_pDlg->m_pTogether = &together;
    QList<int> ids;
    for (int i = 0; i < together.nTasks; ++i)
        ids << Publish(*m_pDlg, i % 2 ? FILE_ITEM_STREAM : FILE_ITEM_LOCAL, PROTOCOL_RTSP, "t", "tail");
    QVERIFY(waitFor([&] {
        return std::all_of(ids.begin(), ids.end(), [&](int nId) {
            const int nRow = RowOf(*m_pDlg, nId);
            return nRow >= 0 && CellText(*m_pDlg, nRow, WidgetDataArea::COL_STATE) == "Succeeded";
        });
    }));
    g_log.clear();
    QVERIFY(m_pDlg->close());
    QCOMPARE(together.nWaitedAlone.load(), 0);
    QCOMPARE(g_log.filter("deleted").size(), together.nTasks);
    QCOMPARE(g_log.last(), QStringLiteral("servers stopped"));
    for (const STTASKENTRY& entry : m_pDlg->Tasks())
        QVERIFY(!entry.pThread);
}

void TestFlumino::tableFitsTheWindow_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 2;
    QTest::newRow("Chinese") << 1;
}

// At the window's starting size every column is in view and each cell's text shows whole.
void TestFlumino::tableFitsTheWindow()
{
    QFETCH(int, language);
    QVERIFY(MakeDialog(language));
    WidgetDataArea* pArea = m_pDlg->GetDataArea();
    pArea->OnAddItem(FILE_ITEM_STREAM, 40, QStringLiteral("task 1"), PROTOCOL_RTSP,
                     QStringLiteral("abcdefghijklmnopqrs"));
    QApplication::processEvents();
    QTableWidgetEx* pTable = pArea->GetTable();
    QHeaderView* pHeader = pTable->horizontalHeader();
    QCOMPARE(pTable->horizontalScrollBar()->maximum(), 0);
    QVERIFY2(pHeader->length() <= pTable->viewport()->width(),
             qPrintable(QString("%1 > %2").arg(pHeader->length()).arg(pTable->viewport()->width())));
    for (int nCol = 0; nCol < pTable->columnCount(); ++nCol) {
        const QString strHeader = pTable->horizontalHeaderItem(nCol)->text();
        const int nHeaderNeeds = QFontMetrics(pTable->horizontalHeaderItem(nCol)->font()).horizontalAdvance(strHeader);
        QVERIFY2(nHeaderNeeds <= pHeader->sectionSize(nCol), qPrintable(strHeader));
        // A URL may be wider than what is left for it: it shows whole in the selected-URL field and the tooltip.
        const QLabel* pLabel = pArea->LabelAt(0, nCol);
        if (nCol == WidgetDataArea::COL_URL) {
            QCOMPARE(pLabel->toolTip(), pLabel->text());
            continue;
        }
        if (!pLabel)
            continue;
        const int nNeeds = QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text());
        QVERIFY2(
            nNeeds <= pLabel->contentsRect().width(),
            qPrintable(
                QString("'%1' needs %2, has %3").arg(pLabel->text()).arg(nNeeds).arg(pLabel->contentsRect().width())));
    }
}

void TestFlumino::longCellTextsKeepTheirEnds_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlStart");
    QTest::addColumn<QString>("urlEnd");
    const QString strLongName = QStringLiteral("Local Fluminocast-12 north gate");
    QTest::newRow("English local RTSP") << 2 << int(FILE_ITEM_LOCAL) << int(PROTOCOL_RTSP) << strLongName << "rtsp://"
                                        << "vod/o3g88alye122abcd";
    QTest::newRow("English stream RTSP") << 2 << int(FILE_ITEM_STREAM) << int(PROTOCOL_RTSP) << strLongName << "rtsp://"
                                         << "live/o3g88alye122abcd";
    QTest::newRow("Chinese local HLS") << 1 << int(FILE_ITEM_LOCAL) << int(PROTOCOL_HLS)
                                       << QStringLiteral("本地发布-12 北门停车场入口") << "http://"
                                       << "o3g88alye122abcd.m3u8";
}

// A name or address wider than its column shows its beginning and, for an address, its stream name,
// with an ellipsis between; the label keeps the whole text for copying.
void TestFlumino::longCellTextsKeepTheirEnds()
{
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(int, protocol);
    QFETCH(QString, name);
    QFETCH(QString, urlStart);
    QFETCH(QString, urlEnd);
    QVERIFY(MakeDialog(language));
    WidgetDataArea* pArea = m_pDlg->GetDataArea();
    pArea->OnAddItem(type, 41, name, protocol, QStringLiteral("o3g88alye122abcd"));
    QApplication::processEvents();

    auto* pName = dynamic_cast<ElidedCellLabel*>(pArea->LabelAt(0, WidgetDataArea::COL_NAME));
    auto* pUrl = dynamic_cast<ElidedCellLabel*>(pArea->LabelAt(0, WidgetDataArea::COL_URL));
    QVERIFY(pName && pUrl);
    QCOMPARE(pName->text(), name);
    QVERIFY2(pUrl->text().startsWith(urlStart) && pUrl->text().endsWith(urlEnd), qPrintable(pUrl->text()));
    for (ElidedCellLabel* pLabel : {pName, pUrl}) {
        const QFontMetrics metrics(pLabel->font());
        const int nWidth = pLabel->contentsRect().width();
        // Only a text that really overflows shows the fault.
        QVERIFY2(metrics.horizontalAdvance(pLabel->text()) > nWidth, qPrintable(pLabel->text()));
        const QString strShown = pLabel->ShownText();
        QVERIFY2(metrics.horizontalAdvance(strShown) <= nWidth, qPrintable(strShown));
        QVERIFY2(strShown.contains(QChar(0x2026)), qPrintable(strShown));
        QCOMPARE(pLabel->toolTip(), pLabel->text());
    }
    QVERIFY2(pName->ShownText().startsWith(name.left(3)), qPrintable(pName->ShownText()));
    QVERIFY2(pUrl->ShownText().startsWith(urlStart), qPrintable(pUrl->ShownText()));
    QVERIFY2(pUrl->ShownText().endsWith(urlEnd.right(6)), qPrintable(pUrl->ShownText()));
}

void TestFlumino::selectingARowLeavesTheHeaderAsItIs_data()
{
    tableFitsTheWindow_data();
}

// The header texts just fit their columns (see tableFitsTheWindow): a selected row must not draw them
// any wider.
void TestFlumino::selectingARowLeavesTheHeaderAsItIs()
{
    QFETCH(int, language);
    QVERIFY(MakeDialog(language));
    WidgetDataArea* pArea = m_pDlg->GetDataArea();
    pArea->OnAddItem(FILE_ITEM_LOCAL, 42, QStringLiteral("task 1"), PROTOCOL_RTSP, QStringLiteral("abcdefghijklmnop"));
    QApplication::processEvents();
    QTableWidgetEx* pTable = pArea->GetTable();
    const QImage before = pTable->horizontalHeader()->grab().toImage();
    pTable->selectRow(0);
    QApplication::processEvents();
    QVERIFY(pTable->selectionModel()->isRowSelected(0, QModelIndex()));
    QCOMPARE(pTable->horizontalHeader()->grab().toImage(), before);
}

void TestFlumino::taskDialogOpensOverTheWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("local") << int(FILE_ITEM_LOCAL);
    QTest::newRow("network") << int(FILE_ITEM_STREAM);
    QTest::newRow("desktop") << int(FILE_ITEM_DESKTOP);
}

// A new-task dialog opens over the window every time, as it did the first time: after the user has
// dragged it by its title, and after the window has moved.
void TestFlumino::taskDialogOpensOverTheWindow()
{
    QFETCH(int, type);
    QVERIFY(MakeDialog());
    Flumino& dlg = *m_pDlg;
    QDialog* pTask = type == FILE_ITEM_LOCAL ? static_cast<QDialog*>(dlg.GetLocalFileDlg())
        : type == FILE_ITEM_STREAM           ? static_cast<QDialog*>(dlg.GetStreamFileDlg())
                                             : static_cast<QDialog*>(dlg.GetDeskTopFileDlg());
    QList<QPoint> lstOffset; // the dialog's place less the window's, at each opening
    bool bDrag = false;
    bool bShown = false;
    bool bMoved = false;
    // Runs inside the dialog's modal loop: it only looks, and ends the loop in every case; the checks
    // come after, so a failing one cannot leave the loop running.
    const auto look = [&] {
        bShown = pTask->isVisible();
        lstOffset << pTask->pos() - dlg.pos();
        if (bShown && bDrag) {
            // By its title, as a user does.
            QWindow* pWnd = pTask->windowHandle();
            const QPoint ptTitle(pTask->width() / 2, 10);
            QTest::mousePress(pWnd, Qt::LeftButton, Qt::NoModifier, ptTitle);
            QTest::mouseMove(pWnd, ptTitle + QPoint(30, 20));
            QTest::mouseRelease(pWnd, Qt::LeftButton, Qt::NoModifier, ptTitle + QPoint(30, 20));
            bMoved = pTask->pos() - dlg.pos() != lstOffset.last();
        }
        pTask->reject();
    };
    // Within the screen, which would push a dialog back inside it.
    const QPoint aWindowAt[] = {QPoint(10, 20), QPoint(10, 20), QPoint(60, 100), QPoint(60, 100)};
    for (int nRound = 0; nRound < 4; ++nRound) {
        dlg.move(aWindowAt[nRound]);
        bDrag = nRound == 0;
        bShown = false;
        QTimer::singleShot(0, look);
        dlg.OnShowDlg(EFILEITEMTYPE(type));
        QVERIFY2(bShown, qPrintable(QString("round %1").arg(nRound)));
        if (bDrag)
            QVERIFY(bMoved);
    }
    // Where a dialog shown for the first time goes, over the window wherever it is.
    QCOMPARE(lstOffset.size(), 4);
    for (const QPoint& pt : qAsConst(lstOffset))
        QCOMPARE(pt, lstOffset.first());
}

QTEST_MAIN(TestFlumino)
#include "tst_flumino.moc"
