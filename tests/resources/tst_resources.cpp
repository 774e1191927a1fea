// The player's compiled-in pictures: every picture the sources name must exist, and every picture strip
// must cut into whole state tiles.
#include "PlayerResources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QString SourceDir()
{
    return QString::fromLocal8Bit(qgetenv("OSTRANA_SOURCE_DIR"));
}

// Every "*.cpp" / "*.h" under player/, read once.
QMap<QString, QString> PlayerSources()
{
    QMap<QString, QString> mapSources;
    QDirIterator it(SourceDir() + QStringLiteral("/player"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        QFile file(strPath);
        if (file.open(QIODevice::ReadOnly))
            mapSources.insert(strPath, QString::fromUtf8(file.readAll()));
    }
    return mapSources;
}

// Picture names as they are written in the sources: ":/Resources/name.png", where the name may hold
// QString::arg place holders (%1) for names completed at run time.
QSet<QString> NamedPictures(const QMap<QString, QString>& mapSources)
{
    static const QRegularExpression re(QStringLiteral(":/Resources/([^\"()<>*\\\\]+?\\.png)"));
    QSet<QString> setNames;
    for (const QString& strText : mapSources) {
        auto it = re.globalMatch(strText);
        while (it.hasNext())
            setNames.insert(QStringLiteral(":/Resources/") + it.next().captured(1));
    }
    return setNames;
}

bool IsTemplate(const QString& strName)
{
    static const QRegularExpression re(QStringLiteral("%\\d"));
    return strName.contains(re);
}

QStringList CompiledPictures()
{
    QStringList list;
    for (const QString& strFile : QDir(QStringLiteral(":/Resources")).entryList(QDir::Files))
        list << QStringLiteral(":/Resources/") + strFile;
    return list;
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void namedPicturesLoad();
    void templatesMatchPictures();
    void completedNamesLoad_data();
    void completedNamesLoad();
    void stripsCutIntoStates_data();
    void stripsCutIntoStates();
    void layoutSizes_data();
    void layoutSizes();
    void dragPicturesHoldAnEntry();

private:
    QMap<QString, QString> m_mapSources;
    QSet<QString> m_setNames;
    QMap<QString, int> m_mapDirectStates;
};

void TestResources::initTestCase()
{
    InitPlayerResources();
    QVERIFY2(!SourceDir().isEmpty(), "OSTRANA_SOURCE_DIR is not set");
    m_mapSources = PlayerSources();
    m_setNames = NamedPictures(m_mapSources);
    // The scan itself must work, or every check below would pass on nothing.
    QVERIFY(m_mapSources.size() > 20);
    QVERIFY(m_setNames.contains(QStringLiteral(":/Resources/playlist_clip_default.png")));
    QVERIFY(m_setNames.contains(QStringLiteral(":/Resources/dingbugongjulan_front_ shizhongzhiding.png")));

    // Strips handed to the skinned buttons by name: SetBitmap(name, bNoDisabled, bNoHover).
    static const QRegularExpression reCall(QStringLiteral(
        "Set(?:Bk)?Bitmap\\(\\s*\"(:/Resources/[^\"]+\\.png)\"\\s*,\\s*(true|false)\\s*,\\s*(true|false)\\s*\\)"));
    for (const QString& strText : qAsConst(m_mapSources)) {
        auto it = reCall.globalMatch(strText);
        while (it.hasNext()) {
            const auto match = it.next();
            m_mapDirectStates.insert(match.captured(1),
                                     4 - (match.captured(2) == QLatin1String("true"))
                                         - (match.captured(3) == QLatin1String("true")));
        }
    }
    QVERIFY(m_mapDirectStates.contains(QStringLiteral(":/Resources/filter_selected.png")));
    QCOMPARE(m_mapDirectStates.value(QStringLiteral(":/Resources/filter_selected.png")), 2);
}

void TestResources::namedPicturesLoad()
{
    QStringList listMissing;
    int nChecked = 0;
    for (const QString& strName : m_setNames) {
        if (IsTemplate(strName))
            continue;
        ++nChecked;
        if (QPixmap(strName).isNull())
            listMissing << strName;
    }
    listMissing.sort();
    QVERIFY(nChecked > 50);
    QVERIFY2(listMissing.isEmpty(), qPrintable(QStringLiteral("missing: ") + listMissing.join(QStringLiteral(", "))));
}

void TestResources::templatesMatchPictures()
{
    const QStringList listCompiled = CompiledPictures();
    QStringList listUnmatched;
    for (const QString& strName : m_setNames) {
        if (!IsTemplate(strName))
            continue;
        // Each place holder stands for a word; the rest of the name is taken literally.
        QStringList listParts = strName.split(QRegularExpression(QStringLiteral("%\\d")));
        for (QString& strPart : listParts)
            strPart = QRegularExpression::escape(strPart);
        const QString strPattern = listParts.join(QStringLiteral("[A-Za-z0-9]+"));
        const QRegularExpression re(QRegularExpression::anchoredPattern(strPattern));
        if (listCompiled.filter(re).isEmpty())
            listUnmatched << strName;
    }
    QVERIFY2(listUnmatched.isEmpty(), qPrintable(QStringLiteral("no picture for: ") + listUnmatched.join(", ")));
}

// Names the sources complete at run time: each completion must exist, not only one of them.
void TestResources::completedNamesLoad_data()
{
    QTest::addColumn<QString>("name");
    for (const char* pszDir : {"up", "down", "left", "right"}) {
        for (const char* pszState : {"n", "h", "p"}) {
            const QString strName = QStringLiteral(":/Resources/tongbubofang_scroll_%1_%2.png")
                                        .arg(QLatin1String(pszDir), QLatin1String(pszState));
            QTest::newRow(qPrintable(strName)) << strName;
        }
    }
    for (int n : {4, 9, 16}) {
        const QString strName = QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_%1.png").arg(n);
        QTest::newRow(qPrintable(strName)) << strName;
    }
}

void TestResources::completedNamesLoad()
{
    QFETCH(QString, name);
    QVERIFY(!QPixmap(name).isNull());
}

// A strip holds 4 - bNoDisabled - bNoHover equal tiles. The calls that name their picture directly are
// read from the sources; pictures handed over through tables or constants are listed here.
void TestResources::stripsCutIntoStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("states");

    QMap<QString, int> mapStates = m_mapDirectStates;

    const struct {
        const char* pszName;
        int nStates;
    } aIndirect[] = {
        {"playlist_item_remove", 3},
        {"btns_2", 4},
        {"multiple_screen_1", 3},
        {"multiple_screen_4", 3},
        {"multiple_screen_9", 3},
        {"multiple_screen_16", 3},
        {"tools_clip", 3},
        {"tools_transcoding", 3},
        {"tools_combine", 3},
        {"tools_Trs", 3},
        {"top_more", 3},
        {"top_minimize", 3},
        {"top_max", 3},
        {"top_restore", 3},
        {"top_close", 3},
        {"BtnTransBkg", 4},
        {"playlist_add", 4},
        {"zhugongjulan_middle_play", 4},
        {"zhugongjulan_middle_pause", 4},
        {"zhugongjulan_right_mute", 4},
        {"zhugongjulan_right_volume_2", 4},
        {"dingbugongjulan_front_ shizhongzhiding", 4},
    };
    for (const auto& item : aIndirect)
        mapStates.insert(QStringLiteral(":/Resources/%1.png").arg(QLatin1String(item.pszName)), item.nStates);

    for (auto it = mapStates.cbegin(); it != mapStates.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestResources::stripsCutIntoStates()
{
    QFETCH(QString, name);
    QFETCH(int, states);
    const QPixmap pix(name);
    QVERIFY(!pix.isNull());
    QVERIFY2(pix.height() % states == 0,
             qPrintable(
                 QStringLiteral("%1 x %2 does not cut into %3 states").arg(pix.width()).arg(pix.height()).arg(states)));
}

// Pictures whose size the widgets are laid out around.
void TestResources::layoutSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const struct {
        const char* pszName;
        int nWidth, nHeight;
    } aSizes[] = {
        // The start page: the panel, its corners, and a split button exactly as wide as its drop-down menu.
        {"chushihuamian_bg_1", 520, 328},
        {"chushihuamian_bg_2", 202, 44},
        {"chushihuamian_bg_3", 148, 44},
        {"chushihuamian_btn_open_2", 171, 114},
        {"chushihuamian_btn_open_2_2", 33, 114},
        {"chushihuamian_btn_open_2_3_pop_1", 204, 96},
        {"chushihuamian_btn_open_2_3_pop_2", 204, 96},
        // A playlist entry's 70 x 54 picture place, its frame around a 64 x 48 thumbnail at (2, 2), and
        // its 16 x 16 remove button.
        {"playlist_clip_default", 70, 54},
        {"playlist_clip_lock_1", 70, 54},
        {"playlist_clip_lock_2", 70, 54},
        {"playlist_clip_bg", 68, 52},
        {"playlist_item_remove", 16, 48},
    };
    for (const auto& item : aSizes) {
        QTest::newRow(item.pszName) << QStringLiteral(":/Resources/%1.png").arg(QLatin1String(item.pszName))
                                    << QSize(item.nWidth, item.nHeight);
    }
}

void TestResources::layoutSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QCOMPARE(QPixmap(name).size(), size);
}

// The dragged entry is painted over (0, 0, 242, 69) of the drag picture; a smaller picture would cut it.
void TestResources::dragPicturesHoldAnEntry()
{
    for (const char* pszName : {"tuozhanpingmu_single_file", "tuozhanpingmu_m_file"}) {
        const QPixmap pix(QStringLiteral(":/Resources/%1.png").arg(QLatin1String(pszName)));
        QVERIFY2(pix.width() >= 242 && pix.height() >= 69, pszName);
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
