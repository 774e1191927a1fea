// The whole program path of a local-file task: the dialog filled and pressed as a user does, the
// task's row, and real clients on 127.0.0.1 reading the address that row shows.
#include "CLocalFileDlg.h"
#include "ConfigLocation.h"
#include "Flumino.h"
#include "PublishFixtures.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "WidgetDataArea.h"
#include "WidgetsEx.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestFluminoPublish : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void publishFromDialog_data();
    void publishFromDialog();

private:
    QTemporaryDir m_dir;
    QString m_strRecording;
    std::unique_ptr<Flumino> m_pDlg;
};

void TestFluminoPublish::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetConfigFolder(m_dir.path());
    QVERIFY(PickServerPorts());
    m_strRecording = m_dir.filePath("cam.ps");
    QVERIFY(MakeWithTool(m_strRecording, {"--container", "header+ps", "--size", "320x240", "--duration", "8"}));
    m_pDlg = std::make_unique<Flumino>();
    QVERIFY(m_pDlg->Init(true, 2));
    m_pDlg->show();
}

// Closing removes every task and ends both servers.
void TestFluminoPublish::cleanupTestCase()
{
    QVERIFY(m_pDlg);
    QVERIFY(m_pDlg->close());
    QVERIFY(waitFor([&] { return m_pDlg->Tasks().isEmpty(); }));
    QCOMPARE(m_pDlg->GetDataArea()->GetTable()->rowCount(), 0);
    m_pDlg.reset();
}

void TestFluminoPublish::publishFromDialog_data()
{
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("RTSP") << 0 << "rtsp://";
    QTest::newRow("HLS") << 1 << "http://";
}

void TestFluminoPublish::publishFromDialog()
{
    QFETCH(int, comboIndex);
    QFETCH(QString, scheme);
    Flumino& dlg = *m_pDlg;
    CLocalFileDlg* pFileDlg = dlg.GetLocalFileDlg();
    QVERIFY(waitFor([&] { return !pFileDlg->IsPublishBlocked(); }));
    QTableWidgetEx* pTable = dlg.GetDataArea()->GetTable();
    const int nRows = pTable->rowCount();

    QString strPreview;
    QTimer::singleShot(0, [&] {
        if (!pFileDlg->isVisible())
            return;
        pFileDlg->GetSourceEdit()->setText(m_strRecording);
        pFileDlg->GetProtocolCombo()->setCurrentIndex(comboIndex);
        strPreview = pFileDlg->GetUrlPreview()->text();
        QTest::mousePress(pFileDlg->GetPublishButton(), Qt::LeftButton);
        // A publication refused keeps the dialog open: its modal loop is ended all the same, and the
        // table's count below tells.
        if (pFileDlg->isVisible())
            pFileDlg->reject();
    });
    dlg.OnShowDlg(FILE_ITEM_LOCAL);
    QCOMPARE(pTable->rowCount(), nRows + 1);
    const int nRow = nRows;
    const QString strUrl = dlg.GetDataArea()->LabelAt(nRow, WidgetDataArea::COL_URL)->text();
    QVERIFY2(strUrl.startsWith(scheme), qPrintable(strUrl));
    // What the dialog promised is what the table shows.
    QCOMPARE(strUrl, strPreview);

    QVERIFY(waitFor([&] {
        QPlayButton* pButton = dlg.GetDataArea()->PlayButtonAt(nRow);
        return pButton && pButton->GetState() == PUBLISH_SUCCEEDED;
    }));
    QCOMPARE(dlg.GetDataArea()->LabelAt(nRow, WidgetDataArea::COL_STATE)->text(), QStringLiteral("Succeeded"));
    QString strProbed;
    QVERIFY(waitFor([&] { return !(strProbed = ProbeVideo(LoopbackUrl(strUrl), 10000)).isEmpty(); }, 60000));
    QCOMPARE(strProbed, QStringLiteral("h264,320,240"));
}

QTEST_MAIN(TestFluminoPublish)
#include "tst_flumino_publish.moc"
