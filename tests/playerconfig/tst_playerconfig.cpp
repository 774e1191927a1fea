// Shared player records, "PlayerConfig.xml", sealed keys and the first main-window start.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <sys/stat.h>
#include <unistd.h>

#include "CPlayHelper.h"
#include "CPlayerConfigFile.h"
#include "CPlorvexDlg.h"
#include "ConfigLocation.h"
#include "GlobalCfgHelper.h"
#include "KeySeal.h"
#include "PlayerConfig.h"
#include "PlayerSetInfo.h"
#include "PlaylistTypes.h"
#include "Vidarun.h"
#include "VidrFrameStore.h"

namespace {

// The default hot keys as the settings documentation lists them, in index order.
struct ExpectedHotKey {
    const char* name;
    int index;
    int value;
};
const ExpectedHotKey kDocumentedHotKeys[] = {
    {"OpenFiles", 0, 67108943},
    {"OpenFolder", 1, 67108932},
    {"OpenURL", 2, 67108949},
    {"PlayOrPause", 3, 32},
    {"Stop", 4, 67108947},
    {"FrameForward", 5, 16777236},
    {"FrameBackward", 6, 16777234},
    {"Fast", 7, 83886100},
    {"Slow", 8, 83886098},
    {"RestoreSpeed", 9, 67108946},
    {"VolumeUp", 10, 16777235},
    {"VolumeDown", 11, 16777237},
    {"GotoBegin", 12, 67108939},
    {"GotoEnd", 13, 67108938},
    {"CapPic", 14, 16777274},
    {"FullScreen", 15, 67108934},
    {"Exit", 16, 67108951},
    {"RepeatAB", 17, 67108931},
    {"FisheyeExpansion", 18, 67108944},
};

// The enum entry of each name, so a wrong enumerator value shows up.
int EnumIndexOf(const QByteArray& name)
{
    static const QHash<QByteArray, int> s_map = {
        {"OpenFiles", EHotKeyIndex::OpenFiles},
        {"OpenFolder", EHotKeyIndex::OpenFolder},
        {"OpenURL", EHotKeyIndex::OpenURL},
        {"PlayOrPause", EHotKeyIndex::PlayOrPause},
        {"Stop", EHotKeyIndex::Stop},
        {"FrameForward", EHotKeyIndex::FrameForward},
        {"FrameBackward", EHotKeyIndex::FrameBackward},
        {"Fast", EHotKeyIndex::Fast},
        {"Slow", EHotKeyIndex::Slow},
        {"RestoreSpeed", EHotKeyIndex::RestoreSpeed},
        {"VolumeUp", EHotKeyIndex::VolumeUp},
        {"VolumeDown", EHotKeyIndex::VolumeDown},
        {"GotoBegin", EHotKeyIndex::GotoBegin},
        {"GotoEnd", EHotKeyIndex::GotoEnd},
        {"CapPic", EHotKeyIndex::CapPic},
        {"FullScreen", EHotKeyIndex::FullScreen},
        {"Exit", EHotKeyIndex::Exit},
        {"RepeatAB", EHotKeyIndex::RepeatAB},
        {"FisheyeExpansion", EHotKeyIndex::FisheyeExpansion},
    };
    return s_map.value(name, -1);
}

QByteArray Gb(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QString FromGb(const QByteArray& bytes)
{
    return QTextCodec::codecForName("GB18030")->toUnicode(bytes);
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A record with every field away from every default.
PlayerConfig UnusualConfig()
{
    PlayerConfig c;
    c.Language = 1;
    c.PlayLocateMode = 0;
    c.ExitKeepPlaylistFiles = false;
    c.KeepPlayProgress = true;
    c.AutoAddSimilarFileName = true;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        c.HotKeys[i] = 0x04000041 + i * 3; // all different, none a default
    c.CapPicSaveType = 0;
    c.ConCapPicMode = 1;
    c.ConCapPicGap = 37;
    c.MaxConCapPicNum = -5;
    return c;
}

void CompareConfigs(const PlayerConfig& a, const PlayerConfig& b)
{
    QCOMPARE(a.Language, b.Language);
    QCOMPARE(a.PlayLocateMode, b.PlayLocateMode);
    QCOMPARE(a.ExitKeepPlaylistFiles, b.ExitKeepPlaylistFiles);
    QCOMPARE(a.KeepPlayProgress, b.KeepPlayProgress);
    QCOMPARE(a.AutoAddSimilarFileName, b.AutoAddSimilarFileName);
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        QCOMPARE(a.HotKeys[i], b.HotKeys[i]);
    QCOMPARE(a.CapPicFolder, b.CapPicFolder);
    QCOMPARE(a.CapPicSaveType, b.CapPicSaveType);
    QCOMPARE(a.ConCapPicMode, b.ConCapPicMode);
    QCOMPARE(a.ConCapPicGap, b.ConCapPicGap);
    QCOMPARE(a.MaxConCapPicNum, b.MaxConCapPicNum);
    QCOMPARE(a.PlaylistFiles.size(), b.PlaylistFiles.size());
    for (int i = 0; i < a.PlaylistFiles.size(); ++i) {
        const PlaylistFileItem& x = a.PlaylistFiles[i];
        const PlaylistFileItem& y = b.PlaylistFiles[i];
        QCOMPARE(x.MediaType, y.MediaType);
        QCOMPARE(x.FilePath, y.FilePath);
        QCOMPARE(x.IsEncrypt, y.IsEncrypt);
        QCOMPARE(x.DecryptKey, y.DecryptKey);
        QCOMPARE(x.TransmitMode, y.TransmitMode);
        QCOMPARE(x.Port, y.Port);
        QCOMPARE(x.FilePlayProgress, y.FilePlayProgress);
    }
}

PlaylistFileItem Entry(int type, const QString& path, bool encrypted, const QString& key, int mode, int port,
                       int progress)
{
    PlaylistFileItem item;
    item.MediaType = type;
    item.FilePath = path;
    item.IsEncrypt = encrypted;
    item.DecryptKey = key;
    item.TransmitMode = mode;
    item.Port = port;
    item.FilePlayProgress = progress;
    return item;
}

// The record the lenient-reading fixtures start from.
PlayerConfig Baseline()
{
    PlayerConfig c;
    c.Language = 2;
    c.PlayLocateMode = 1;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        c.HotKeys[i] = g_DefaultHotKeys[i];
    c.CapPicFolder = QStringLiteral("/base/");
    c.ConCapPicGap = 1;
    c.MaxConCapPicNum = 100;
    return c;
}

// One observable value of a record, named the way the fixture table names it.
QVariant Probe(const PlayerConfig& c, const QString& what)
{
    if (what == "Language")
        return c.Language;
    if (what == "PlayLocateMode")
        return c.PlayLocateMode;
    if (what == "ExitKeepPlaylistFiles")
        return c.ExitKeepPlaylistFiles;
    if (what == "KeepPlayProgress")
        return c.KeepPlayProgress;
    if (what == "HotKeys.CapPic")
        return c.HotKeys[EHotKeyIndex::CapPic];
    if (what == "HotKeys.Exit")
        return c.HotKeys[EHotKeyIndex::Exit];
    if (what == "CapPicFolder")
        return c.CapPicFolder;
    if (what == "MaxConCapPicNum")
        return c.MaxConCapPicNum;
    if (what == "items")
        return c.PlaylistFiles.size();
    if (what == "paths") {
        QStringList paths;
        for (const PlaylistFileItem& item : c.PlaylistFiles)
            paths << item.FilePath;
        return paths.join('|');
    }
    if (what == "item0.MediaType")
        return c.PlaylistFiles.value(0).MediaType;
    if (what == "item0.DecryptKey")
        return c.PlaylistFiles.value(0).DecryptKey;
    if (what == "item0.Port")
        return c.PlaylistFiles.value(0).Port;
    return QVariant();
}

} // namespace

Q_DECLARE_METATYPE(QList<PlaylistFileItem>)

class TestPlayerConfig : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_userDir;   // stands in for $XDG_CONFIG_HOME
    QTemporaryDir m_configDir; // stands in for the program's folder
    QString ConfigPath() const { return m_configDir.filePath("PlayerConfig.xml"); }
    QString GlobalPath() const { return m_configDir.filePath("GlobalConfig.xml"); }

private slots:
    void initTestCase();
    void init();

    void setInfoDefaults_data();
    void setInfoDefaults();
    void defaultHotKeysDistinct();
    void setInfoCopies();

    void fileInfoDefaults();
    void fileInfoCopySkipsThumbnailAndProgress();
    void thumbnailHandOverSwaps();
    void openInfoFromFileInfo();

    void loadWithoutFiles();
    void staleCopiesRemovedAtLoad_data();
    void staleCopiesRemovedAtLoad();
    void loadLanguageFromGlobalConfig_data();
    void loadLanguageFromGlobalConfig();
    void saveWritesBothFiles();
    void frameBudgetReachesEngine_data();
    void frameBudgetReachesEngine();

    void roundTrip_data();
    void roundTrip();
    void writtenBytes();
    void lenientRead_data();
    void lenientRead();
    void unreadableFile_data();
    void unreadableFile();

    void sealedKeyNotInClear();
    void sealedKeyUnopenable_data();
    void sealedKeyUnopenable();
    void sealKeyFileKeptAside();
    void keyFileTable_data();
    void keyFileTable();
    void cameraPasswordSealed_data();
    void cameraPasswordSealed();
    void rawBytePathRoundTrip();

    void brokenFileKeptBeforeWrite();
    void readableFileNotCopied();
    void brokenGlobalConfigKept();
    void writeFailures();
    void userConfigFolder_data();
    void userConfigFolder();
    void mainWindowStart();
};

void TestPlayerConfig::initTestCase()
{
    QVERIFY(m_userDir.isValid());
    QVERIFY(m_configDir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userDir.path()));
    SetConfigFolder(m_configDir.path());
}

void TestPlayerConfig::init()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userDir.path()));
    SetConfigFolder(m_configDir.path());
    for (const QString& name : QDir(m_configDir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(m_configDir.filePath(name));
}

// ---- settings record -------------------------------------------------------------------------

void TestPlayerConfig::setInfoDefaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    QTest::newRow("TopMode") << "TopMode" << 0;
    QTest::newRow("PlayLocateMode") << "PlayLocateMode" << 1;
    QTest::newRow("ExitKeepPlaylistFiles") << "ExitKeepPlaylistFiles" << 0;
    QTest::newRow("KeepPlayProgress") << "KeepPlayProgress" << 0;
    QTest::newRow("AutoAddSimilarFileName") << "AutoAddSimilarFileName" << 0;
    QTest::newRow("AutoShowGuide") << "AutoShowGuide" << 0;
    QTest::newRow("CapPicSaveType") << "CapPicSaveType" << 0;
    QTest::newRow("ConCapPicMode") << "ConCapPicMode" << 0;
    QTest::newRow("ConCapPicGap") << "ConCapPicGap" << 1;
    QTest::newRow("MaxConCapPicNum") << "MaxConCapPicNum" << 100;
    for (const ExpectedHotKey& key : kDocumentedHotKeys)
        QTest::newRow(qPrintable(QStringLiteral("HotKeys.%1").arg(key.name)))
            << QStringLiteral("HotKeys.%1").arg(key.name) << key.value;
}

void TestPlayerConfig::setInfoDefaults()
{
    QFETCH(QString, field);
    QFETCH(int, expected);
    const PlayerSetInfo info;
    const QHash<QString, int> scalars = {
        {"TopMode", info.TopMode},
        {"PlayLocateMode", info.PlayLocateMode},
        {"ExitKeepPlaylistFiles", info.ExitKeepPlaylistFiles},
        {"KeepPlayProgress", info.KeepPlayProgress},
        {"AutoAddSimilarFileName", info.AutoAddSimilarFileName},
        {"AutoShowGuide", info.AutoShowGuide},
        {"CapPicSaveType", info.CapPicSaveType},
        {"ConCapPicMode", info.ConCapPicMode},
        {"ConCapPicGap", info.ConCapPicGap},
        {"MaxConCapPicNum", info.MaxConCapPicNum},
    };
    if (field.startsWith("HotKeys.")) {
        const QByteArray name = field.mid(8).toLatin1();
        int documentedIndex = -1;
        for (const ExpectedHotKey& key : kDocumentedHotKeys)
            if (name == key.name)
                documentedIndex = key.index;
        QCOMPARE(EnumIndexOf(name), documentedIndex);
        QCOMPARE(info.HotKeys[documentedIndex], expected);
        QCOMPARE(g_DefaultHotKeys[documentedIndex], expected);
    } else {
        QVERIFY(scalars.contains(field));
        QCOMPARE(scalars.value(field), expected);
    }
}

void TestPlayerConfig::defaultHotKeysDistinct()
{
    QCOMPARE(int(sizeof(kDocumentedHotKeys) / sizeof(kDocumentedHotKeys[0])), HOT_KEY_COUNT);
    QSet<int> seen;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        seen.insert(g_DefaultHotKeys[i]);
    QCOMPARE(seen.size(), HOT_KEY_COUNT);
    QCOMPARE(g_DefaultHotKeys[EHotKeyIndex::Fast], 0x05000014);
    QCOMPARE(g_DefaultHotKeys[EHotKeyIndex::Fast], int(Qt::ControlModifier) + int(Qt::Key_Right));
    QCOMPARE(g_DefaultHotKeys[EHotKeyIndex::OpenFiles], int(Qt::ControlModifier) + int(Qt::Key_O));

    // The Linux stand-in for "c:\": an absolute folder ending with a separator.
    const PlayerSetInfo info;
    QVERIFY(QDir::isAbsolutePath(info.CapPicFolder));
    QVERIFY(info.CapPicFolder.endsWith(QDir::separator()));
}

void TestPlayerConfig::setInfoCopies()
{
    PlayerSetInfo src;
    src.TopMode = 2;
    src.PlayLocateMode = 0;
    src.ExitKeepPlaylistFiles = true;
    src.KeepPlayProgress = true;
    src.AutoAddSimilarFileName = true;
    src.AutoShowGuide = true;
    src.CapPicFolder = QStringLiteral("/srv/截图 x/");
    src.CapPicSaveType = 1;
    src.ConCapPicMode = 1;
    src.ConCapPicGap = 9;
    src.MaxConCapPicNum = 200;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        src.HotKeys[i] = 1000 + i;

    const PlayerSetInfo copied(src);
    PlayerSetInfo assigned;
    assigned = src;
    src.CapPicFolder = QStringLiteral("changed");
    src.HotKeys[0] = -1;
    const PlayerSetInfo* copies[] = {&copied, &assigned};
    for (const PlayerSetInfo* p : copies) {
        QCOMPARE(p->TopMode, 2);
        QCOMPARE(p->PlayLocateMode, 0);
        QVERIFY(p->ExitKeepPlaylistFiles && p->KeepPlayProgress && p->AutoAddSimilarFileName && p->AutoShowGuide);
        QCOMPARE(p->CapPicFolder, QStringLiteral("/srv/截图 x/"));
        QCOMPARE(p->CapPicSaveType, 1);
        QCOMPARE(p->ConCapPicMode, 1);
        QCOMPARE(p->ConCapPicGap, 9);
        QCOMPARE(p->MaxConCapPicNum, 200);
        for (int i = 0; i < HOT_KEY_COUNT; ++i)
            QCOMPARE(p->HotKeys[i], 1000 + i);
    }
}

// ---- playlist records ------------------------------------------------------------------------

void TestPlayerConfig::fileInfoDefaults()
{
    const Item_FileInfo info;
    QCOMPARE(info.MediaType, 0);
    QVERIFY(info.FilePath.isEmpty());
    QCOMPARE(info.TransmitMode, 0);
    QCOMPARE(info.Port, 0);
    QVERIFY(!info.IsEncrypt);
    const VIDR_SYSTEM_TIME* times[] = {&info.FileTimeRange.stStartTime, &info.FileTimeRange.stEndTime};
    for (const VIDR_SYSTEM_TIME* t : times)
        QVERIFY(t->dwYear == 0 && t->dwMon == 0 && t->dwDay == 0 && t->dwHour == 0 && t->dwMin == 0 && t->dwSec == 0
                && t->dwMs == 0);
    QCOMPARE(info.FileDuration, 0u);
    QVERIFY(!info.IsFileInfoReady);
    QCOMPARE(info.FileSize, quint64(0));
    QVERIFY(info.DecryptKey.isEmpty());
    QVERIFY(!info.IsInvalid);
    QVERIFY(info.Thumbnail.isNull());
    QCOMPARE(info.PlayProgress.Reserved1, 0);
    QCOMPARE(info.PlayProgress.Reserved2, 0);
    QCOMPARE(info.PlayProgress.PlayedTime, 0u);
    QCOMPARE(info.PlayProgress.FileTime, 0u);
    QVERIFY(!info.PlayProgress.ShowProgress);

    const OpenInfo open;
    QVERIFY(open.MediaType == 0 && open.FilePath.isEmpty() && !open.IsEncrypt && open.DecryptKey.isEmpty()
            && !open.IsFileInfoReady && open.TransmitMode == 0 && open.Port == 0);
    const ThumbJobInfo job;
    QVERIFY(job.FilePath.isEmpty() && job.DecryptKey.isEmpty());
}

static Item_FileInfo FilledFileInfo()
{
    Item_FileInfo src;
    src.MediaType = MEDIA_SOURCE_NET_STREAM;
    src.FilePath = QStringLiteral("rtsp://127.0.0.1:8554/live/通道");
    src.TransmitMode = 2;
    src.Port = 8554;
    src.IsEncrypt = true;
    src.FileTimeRange.stStartTime = {2024, 2, 29, 23, 59, 58, 999};
    src.FileTimeRange.stEndTime = {2024, 3, 1, 0, 0, 1, 5};
    src.FileDuration = 0xFFFFFFF0u;
    src.IsFileInfoReady = true;
    src.FileSize = Q_UINT64_C(0x1234567890);
    src.DecryptKey = QStringLiteral("0123456789abcdef");
    src.IsInvalid = true;
    src.Thumbnail = QImage(96, 64, QImage::Format_RGB32);
    src.Thumbnail.fill(Qt::red);
    src.PlayProgress.PlayedTime = 12;
    src.PlayProgress.FileTime = 34;
    src.PlayProgress.ShowProgress = true;
    return src;
}

void TestPlayerConfig::fileInfoCopySkipsThumbnailAndProgress()
{
    const Item_FileInfo src = FilledFileInfo();
    Item_FileInfo dst;
    dst.Thumbnail = QImage(96, 64, QImage::Format_RGB32);
    dst.Thumbnail.fill(Qt::blue);
    const qint64 dstPicture = dst.Thumbnail.cacheKey();
    dst.PlayProgress.PlayedTime = 7;
    dst.PlayProgress.FileTime = 70;

    CopyFileInfo(&src, &dst);
    QCOMPARE(dst.MediaType, src.MediaType);
    QCOMPARE(dst.FilePath, src.FilePath);
    QCOMPARE(dst.TransmitMode, src.TransmitMode);
    QCOMPARE(dst.Port, src.Port);
    QCOMPARE(dst.IsEncrypt, src.IsEncrypt);
    QVERIFY(memcmp(&dst.FileTimeRange, &src.FileTimeRange, sizeof(FILE_INFO_SYNC)) == 0);
    QCOMPARE(dst.FileDuration, src.FileDuration);
    QCOMPARE(dst.IsFileInfoReady, src.IsFileInfoReady);
    QCOMPARE(dst.FileSize, src.FileSize);
    QCOMPARE(dst.DecryptKey, src.DecryptKey);
    QCOMPARE(dst.IsInvalid, src.IsInvalid);
    QCOMPARE(dst.Thumbnail.cacheKey(), dstPicture);
    QCOMPARE(dst.Thumbnail.pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(dst.PlayProgress.PlayedTime, 7u);
    QCOMPARE(dst.PlayProgress.FileTime, 70u);
    QVERIFY(!dst.PlayProgress.ShowProgress);

    // A default record copied in clears every copied field again, still leaving the picture alone.
    const Item_FileInfo empty;
    CopyFileInfo(&empty, &dst);
    QVERIFY(dst.FilePath.isEmpty() && dst.DecryptKey.isEmpty() && dst.FileSize == 0 && !dst.IsInvalid);
    QCOMPARE(dst.Thumbnail.cacheKey(), dstPicture);
    CopyFileInfo(nullptr, &dst);
    CopyFileInfo(&src, nullptr);
}

void TestPlayerConfig::thumbnailHandOverSwaps()
{
    QImage giver(96, 64, QImage::Format_RGB32);
    giver.fill(Qt::green);
    const qint64 givenPicture = giver.cacheKey();
    Item_FileInfo receiver;
    receiver.Thumbnail = QImage(96, 64, QImage::Format_RGB32);
    receiver.Thumbnail.fill(Qt::black);
    const qint64 oldPicture = receiver.Thumbnail.cacheKey();

    SwapThumbnail(giver, &receiver);
    QCOMPARE(receiver.Thumbnail.cacheKey(), givenPicture); // same pixels object: nothing copied
    QCOMPARE(giver.cacheKey(), oldPicture);
    QCOMPARE(giver.pixelColor(1, 1), QColor(Qt::black));

    QImage nothing;
    SwapThumbnail(nothing, &receiver);
    QVERIFY(receiver.Thumbnail.isNull());
    QCOMPARE(nothing.cacheKey(), givenPicture);
}

void TestPlayerConfig::openInfoFromFileInfo()
{
    const Item_FileInfo src = FilledFileInfo();
    OpenInfo open;
    FillOpenInfo(&src, &open);
    QCOMPARE(open.MediaType, src.MediaType);
    QCOMPARE(open.FilePath, src.FilePath);
    QCOMPARE(open.IsEncrypt, src.IsEncrypt);
    QCOMPARE(open.DecryptKey, src.DecryptKey);
    QCOMPARE(open.IsFileInfoReady, src.IsFileInfoReady);
    QCOMPARE(open.TransmitMode, src.TransmitMode);
    QCOMPARE(open.Port, src.Port);

    // And back to nothing from a default record.
    const Item_FileInfo empty;
    FillOpenInfo(&empty, &open);
    QVERIFY(open.MediaType == 0 && open.FilePath.isEmpty() && !open.IsEncrypt && open.DecryptKey.isEmpty()
            && !open.IsFileInfoReady && open.TransmitMode == 0 && open.Port == 0);

    // The pointer travels through queued signals.
    RegisterPlaylistMetaTypes();
    QVERIFY(QMetaType::type("OpenInfo*") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("Item_FileInfo*") != QMetaType::UnknownType);
}

// ---- loading and saving through the main window ---------------------------------------------

void TestPlayerConfig::loadWithoutFiles()
{
    CPlorvexDlg dlg;
    QVERIFY(!dlg.SetDefaultConfig(nullptr));
    // Whatever the record held before, loading starts from the defaults.
    *dlg.GetPlayerConfig() = UnusualConfig();
    dlg.GetPlayerConfig()->PlaylistFiles << Entry(1, "/x.mp4", false, QString(), 0, 0, 0);
    QVERIFY(dlg.LoadPlayerConfig());

    const PlayerConfig& c = *dlg.GetPlayerConfig();
    QCOMPARE(c.Language, 2);
    QCOMPARE(c.PlayLocateMode, 1);
    QCOMPARE(c.ExitKeepPlaylistFiles, true);
    QCOMPARE(c.KeepPlayProgress, false);
    QCOMPARE(c.AutoAddSimilarFileName, false);
    for (const ExpectedHotKey& key : kDocumentedHotKeys)
        QCOMPARE(c.HotKeys[key.index], key.value);
    QCOMPARE(c.CapPicFolder, m_configDir.path() + "/Screenshot/");
    QCOMPARE(c.CapPicSaveType, 1);
    QCOMPARE(c.ConCapPicMode, 0);
    QCOMPARE(c.ConCapPicGap, 1);
    QCOMPARE(c.MaxConCapPicNum, 100);
    QVERIFY(c.PlaylistFiles.isEmpty());
    // Loading writes nothing.
    QVERIFY(QDir(m_configDir.path()).entryList(QDir::Files).isEmpty());
}

void TestPlayerConfig::staleCopiesRemovedAtLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<bool>("removed");
    QTest::newRow("copy of a killed save") << "PlayerConfig.xml.a1B2c3" << 3600 << true;
    QTest::newRow("just past the grace") << "PlayerConfig.xml.ZZZZZZ" << 61 << true;
    QTest::newRow("another player's save in progress") << "PlayerConfig.xml.q9W8e7" << 5 << false;
    QTest::newRow("five letters") << "PlayerConfig.xml.abcde" << 3600 << false;
    QTest::newRow("seven letters") << "PlayerConfig.xml.abcdefg" << 3600 << false;
    QTest::newRow("not a letter or digit") << "PlayerConfig.xml.ab-def" << 3600 << false;
    QTest::newRow("another file's copy") << "GlobalConfig.xml.a1B2c3" << 3600 << false;
    QTest::newRow("the unreadable file kept aside") << "PlayerConfig.xml.bad" << 3600 << false;
    QTest::newRow("a backup of the user's") << "PlayerConfig.xml.backup" << 3600 << false;
}

void TestPlayerConfig::staleCopiesRemovedAtLoad()
{
    QFETCH(QString, name);
    QFETCH(int, ageSecs);
    QFETCH(bool, removed);
    const QString strCopy = m_configDir.filePath(name);
    const QString strConfig = m_configDir.filePath(QStringLiteral("PlayerConfig.xml"));
    QVERIFY(WriteBytes(strCopy, QByteArray("<Config/>")));
    QVERIFY(WriteBytes(strConfig, QByteArray("<Config/>")));
    const QDateTime tWritten = QDateTime::currentDateTime().addSecs(-ageSecs);
    {
        QFile file(strCopy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(tWritten, QFileDevice::FileModificationTime));
    }
    CPlorvexDlg dlg;
    QVERIFY(dlg.LoadPlayerConfig());
    QCOMPARE(QFile::exists(strCopy), !removed);
    // The configuration itself is never touched.
    QVERIFY(QFile::exists(strConfig));
    QFile::remove(strCopy);
    QFile::remove(strConfig);
}

void TestPlayerConfig::loadLanguageFromGlobalConfig_data()
{
    QTest::addColumn<QByteArray>("playerConfig"); // empty: no file
    QTest::addColumn<int>("globalLanguage");      // 0: no file
    QTest::addColumn<int>("expected");
    QTest::newRow("no player file, global 1") << QByteArray() << 1 << 1;
    QTest::newRow("broken player file, global 1") << QByteArray("<Config><PlayerSetting>") << 1 << 1;
    QTest::newRow("no player file, global 2") << QByteArray() << 2 << 2;
    QTest::newRow("no files") << QByteArray() << 0 << 2;
    QTest::newRow("readable player file wins")
        << QByteArray("<Config><PlayerSetting><Common><Language>2</Language></Common></PlayerSetting></Config>") << 1
        << 2;
}

void TestPlayerConfig::loadLanguageFromGlobalConfig()
{
    QFETCH(QByteArray, playerConfig);
    QFETCH(int, globalLanguage);
    QFETCH(int, expected);
    if (!playerConfig.isEmpty())
        QVERIFY(WriteBytes(ConfigPath(), playerConfig));
    if (globalLanguage != 0) {
        AllGlobalConfig global;
        global.nLanguage = globalLanguage;
        QVERIFY(GlobalCfgHelper().WriteConfigFile(GlobalPath(), &global));
    }
    CPlorvexDlg dlg;
    QVERIFY(dlg.LoadPlayerConfig());
    QCOMPARE(dlg.GetPlayerConfig()->Language, expected);
    QCOMPARE(dlg.GetPlayerConfig()->HotKeys[EHotKeyIndex::Exit], 67108951);
    QCOMPARE(dlg.GetPlayerConfig()->CapPicSaveType, 1);
}

void TestPlayerConfig::saveWritesBothFiles()
{
    {
        CPlorvexDlg dlg;
        QVERIFY(dlg.LoadPlayerConfig());
        dlg.GetPlayerConfig()->Language = 1;
        dlg.GetPlayerConfig()->ConCapPicGap = 42;
        QVERIFY(dlg.SavePlayerConfig());
    }
    AllGlobalConfig global;
    global.nLanguage = 2;
    QVERIFY(GlobalCfgHelper().ReadConfigFile(GlobalPath(), &global));
    QCOMPARE(global.nLanguage, 1);

    CPlorvexDlg dlg;
    QVERIFY(dlg.LoadPlayerConfig());
    QCOMPARE(dlg.GetPlayerConfig()->ConCapPicGap, 42);
    QCOMPARE(dlg.GetPlayerConfig()->Language, 1);
}

void TestPlayerConfig::frameBudgetReachesEngine_data()
{
    QTest::addColumn<QByteArray>("globalConfig"); // empty: no file
    QTest::addColumn<int>("expectedMb");          // 0: the engine's default
    QTest::newRow("set") << QByteArray(
        "<GlobalConfig><Language>2</Language><DecodedFrameBudgetMB>256</DecodedFrameBudgetMB></GlobalConfig>")
                         << 256;
    QTest::newRow("not a number") << QByteArray("<GlobalConfig><Language>2</Language>"
                                                "<DecodedFrameBudgetMB>256MB</DecodedFrameBudgetMB></GlobalConfig>")
                                  << 0;
    QTest::newRow("too small") << QByteArray("<GlobalConfig><Language>2</Language>"
                                             "<DecodedFrameBudgetMB>1</DecodedFrameBudgetMB></GlobalConfig>")
                               << 0;
    QTest::newRow("not set") << QByteArray("<GlobalConfig><Language>1</Language></GlobalConfig>") << 0;
    QTest::newRow("no file") << QByteArray() << 0;
    QTest::newRow("unreadable file") << QByteArray("<GlobalConfig><Language>9</Language>"
                                                   "<DecodedFrameBudgetMB>256</DecodedFrameBudgetMB></GlobalConfig>")
                                     << 0;
}

// The budget of "GlobalConfig.xml" reaches the playback engine at start-up, a bad or missing one
// puts back the default whatever was set before, and the save at exit keeps what was read.
void TestPlayerConfig::frameBudgetReachesEngine()
{
    QFETCH(QByteArray, globalConfig);
    QFETCH(int, expectedMb);
    if (!globalConfig.isEmpty())
        QVERIFY(WriteBytes(GlobalPath(), globalConfig));
    vidr::FrameStore& store = vidr::FrameStore::instance();
    QVERIFY(Vidr_SetDecodedFrameBudget(100));
    {
        CPlorvexDlg dlg;
        QVERIFY(dlg.LoadPlayerConfig());
        QCOMPARE(store.budget(), expectedMb ? size_t(expectedMb) << 20 : vidr::kDefaultFrameBudget);
        QVERIFY(dlg.SavePlayerConfig());
    }
    AllGlobalConfig global;
    QVERIFY(GlobalCfgHelper().ReadConfigFile(GlobalPath(), &global));
    QCOMPARE(global.nDecodedFrameBudgetMb, expectedMb);
    QVERIFY(Vidr_SetDecodedFrameBudget(0));
}

// ---- the file itself ------------------------------------------------------------------------

void TestPlayerConfig::roundTrip_data()
{
    QTest::addColumn<QString>("capPicFolder");
    QTest::addColumn<QList<PlaylistFileItem>>("entries");

    // The last characters have lead bytes that a UTF-8 reader takes for 3-byte sequences, so such a
    // reader would swallow the '<' of the closing tag.
    const QString chineseLast = FromGb(Gb("2f646174612f") + Gb("c2bccff1") + "/" + Gb("eab1"));
    QTest::newRow("empty list") << QStringLiteral("/tmp/shots/") << QList<PlaylistFileItem>();
    QTest::newRow("awkward paths")
        << FromGb(Gb("2f686f6d652f") + Gb("d3c3bba7") + " /" + Gb("bdd8cdbc") + Gb("e3f1"))
        << QList<PlaylistFileItem>{
               Entry(1, chineseLast, true, QStringLiteral("k"), 0, 0, 125),
               Entry(1, QStringLiteral("/media/two  blanks/and\ta tab.mp4"), false, QString(), 0, 0, 0),
               Entry(1, QStringLiteral("  leading blanks.mp4 "), true, QString(), 0, 0, 0),
               Entry(1, QStringLiteral("/q/\"quoted\" 'single' & <angle> &amp; &#x41;.mkv"), true,
                     QStringLiteral("0123456789abcdef"), 0, 0, 3),
               Entry(0, QStringLiteral("/unread/") + QString::fromUcs4(U"\U00020000x\U0001F600"), false, QString(), 0,
                     0, 0),
               Entry(2, QStringLiteral("rtsp://127.0.0.1:554/live/ch1"), false, QString(), 1, 554, 0),
               Entry(2, QStringLiteral("rtsp://127.0.0.1:554/live/ch1"), false, QString(), 2, -1, 2147483647),
           };
}

void TestPlayerConfig::roundTrip()
{
    QFETCH(QString, capPicFolder);
    QFETCH(QList<PlaylistFileItem>, entries);
    PlayerConfig written = UnusualConfig();
    written.CapPicFolder = capPicFolder;
    written.PlaylistFiles = entries;

    CPlayerConfigFile file;
    QVERIFY(file.WriteConfig(ConfigPath(), &written));
    PlayerConfig read;
    QVERIFY(file.ReadConfig(ConfigPath(), &read));
    CompareConfigs(read, written);

    const QByteArray bytes = ReadBytes(ConfigPath());
    if (entries.isEmpty())
        QVERIFY(bytes.contains("\n    <PlaylistFiles />"));
    else
        QVERIFY(bytes.contains("<DecryptKey />"));
    // Writing again from what was read gives the same settings bytes (keys are sealed afresh).
    QVERIFY(file.WriteConfig(ConfigPath(), &read));
    const QByteArray again = ReadBytes(ConfigPath());
    QCOMPARE(again.left(again.indexOf("<PlaylistFiles")), bytes.left(bytes.indexOf("<PlaylistFiles")));
}

void TestPlayerConfig::writtenBytes()
{
    PlayerConfig c;
    c.Language = 1;
    c.PlayLocateMode = 0;
    c.ExitKeepPlaylistFiles = true;
    c.KeepPlayProgress = false;
    c.AutoAddSimilarFileName = true;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        c.HotKeys[i] = 100 + i; // index + 100, so the order of the elements shows
    c.CapPicFolder = FromGb(Gb("2f686f6d652f") + Gb("d3c3bba7") + "/" + Gb("bdd8cdbc") + "/");
    c.CapPicSaveType = 1;
    c.ConCapPicMode = 0;
    c.ConCapPicGap = 1;
    c.MaxConCapPicNum = -3;
    c.PlaylistFiles << Entry(1, FromGb("/data/" + Gb("c2bccff1") + " 1.mp4"), false, QString(), 0, 0, 125)
                    << Entry(2, QStringLiteral("rtsp://10.0.0.5:554/live/ch1"), false, QString(), 0, 554, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));

    QList<QByteArray> lines = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<Config>",
        "    <PlayerSetting>",
        "        <Common>",
        "            <Language>1</Language>",
        "            <PlayLocateMode>0</PlayLocateMode>",
        "            <ExitKeepPlaylistFiles>1</ExitKeepPlaylistFiles>",
        "            <KeepPlayProgress>0</KeepPlayProgress>",
        "            <AutoAddSimilarFileName>1</AutoAddSimilarFileName>",
        "        </Common>",
        "        <HotKeys>",
        "            <OpenFiles>100</OpenFiles>",
        "            <OpenFolder>101</OpenFolder>",
        "            <OpenURL>102</OpenURL>",
        "            <PlayOrPause>103</PlayOrPause>",
        "            <Stop>104</Stop>",
        "            <FrameForward>105</FrameForward>",
        "            <FrameBackward>106</FrameBackward>",
        "            <Fast>107</Fast>",
        "            <Slow>108</Slow>",
        "            <RestoreSpeed>109</RestoreSpeed>",
        "            <VolumeUp>110</VolumeUp>",
        "            <VolumeDown>111</VolumeDown>",
        "            <FisheyeExpansion>118</FisheyeExpansion>",
        "            <GotoBegin>112</GotoBegin>",
        "            <GotoEnd>113</GotoEnd>",
        "            <CapPic>114</CapPic>",
        "            <FullScreen>115</FullScreen>",
        "            <RepeatAB>117</RepeatAB>",
        "            <Exit>116</Exit>",
        "        </HotKeys>",
        "        <CapPic>",
        "            <CapPicFolder>/home/" + Gb("d3c3bba7") + "/" + Gb("bdd8cdbc") + "/</CapPicFolder>",
        "            <CapPicSaveType>1</CapPicSaveType>",
        "            <ConCapPicMode>0</ConCapPicMode>",
        "            <ConCapPicGap>1</ConCapPicGap>",
        "            <MaxConCapPicNum>-3</MaxConCapPicNum>",
        "        </CapPic>",
        "    </PlayerSetting>",
        "    <PlaylistFiles>",
        "        <Item>",
        "            <MediaType>1</MediaType>",
        "            <FilePath>/data/" + Gb("c2bccff1") + " 1.mp4</FilePath>",
        "            <IsEncrypt>0</IsEncrypt>",
        "            <DecryptKey />",
        "            <TransmitMode>0</TransmitMode>",
        "            <Port>0</Port>",
        "            <FilePlayProgress>125</FilePlayProgress>",
        "        </Item>",
        "        <Item>",
        "            <MediaType>2</MediaType>",
        "            <FilePath>rtsp://10.0.0.5:554/live/ch1</FilePath>",
        "            <IsEncrypt>0</IsEncrypt>",
        "            <DecryptKey />",
        "            <TransmitMode>0</TransmitMode>",
        "            <Port>554</Port>",
        "            <FilePlayProgress>0</FilePlayProgress>",
        "        </Item>",
        "    </PlaylistFiles>",
        "</Config>",
    };
    QByteArray actual = ReadBytes(ConfigPath());
    actual.replace("\r", "");
    QList<QByteArray> actualLines = actual.split('\n');
    while (!actualLines.isEmpty() && actualLines.last().isEmpty())
        actualLines.removeLast();
    QCOMPARE(actualLines.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(actualLines[i], lines[i]);
}

void TestPlayerConfig::lenientRead_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVariant>("expected");

    auto common = [](const QByteArray& inner) {
        return "<Config><PlayerSetting><Common>" + inner + "</Common></PlayerSetting></Config>";
    };
    auto items = [](const QByteArray& inner) {
        return "<Config><PlaylistFiles>" + inner + "</PlaylistFiles></Config>";
    };

    QTest::newRow("root with another name") << QByteArray("<Settings><PlayerSetting><Common><Language>1</Language>"
                                                          "</Common></PlayerSetting></Settings>")
                                            << "Language" << QVariant(1);
    QTest::newRow("flag 2 is true") << common("<ExitKeepPlaylistFiles>2</ExitKeepPlaylistFiles>")
                                    << "ExitKeepPlaylistFiles" << QVariant(true);
    QTest::newRow("flag -1 is true") << common("<KeepPlayProgress>-1</KeepPlayProgress>") << "KeepPlayProgress"
                                     << QVariant(true);
    QTest::newRow("12abc reads 12") << common("<Language>12abc</Language>") << "Language" << QVariant(12);
    QTest::newRow("abc reads 0") << common("<PlayLocateMode>abc</PlayLocateMode>") << "PlayLocateMode" << QVariant(0);
    QTest::newRow("blanks and sign") << common("<Language>  -7x</Language>") << "Language" << QVariant(-7);
    QTest::newRow("out of int range") << common("<Language>99999999999</Language>") << "Language"
                                      << QVariant(2147483647);
    QTest::newRow("empty number keeps value") << common("<Language />") << "Language" << QVariant(2);
    QTest::newRow("open-close number keeps value") << common("<Language></Language>") << "Language" << QVariant(2);
    QTest::newRow("number holding an element") << common("<Language><X>1</X></Language>") << "Language" << QVariant(2);
    QTest::newRow("duplicate element, last wins")
        << common("<Language>5</Language><Language>1</Language>") << "Language" << QVariant(1);
    QTest::newRow("duplicate group, last wins")
        << QByteArray("<Config><PlayerSetting><Common><Language>5</Language></Common></PlayerSetting>"
                      "<PlayerSetting><Common><Language>1</Language></Common></PlayerSetting></Config>")
        << "Language" << QVariant(1);
    QTest::newRow("unknown elements skipped")
        << QByteArray("<Config><Extra a=\"1\"><Language>9</Language></Extra><PlayerSetting><Language>8</Language>"
                      "<Other><Language>7</Language></Other><Common><Unknown>5</Unknown><Language>1</Language>"
                      "<!-- note --></Common></PlayerSetting><Tail><Common><Language>6</Language></Common></Tail>"
                      "</Config>")
        << "Language" << QVariant(1);
    QTest::newRow("CapPic as a hot key") << QByteArray("<Config><PlayerSetting><HotKeys><CapPic>123</CapPic>"
                                                       "</HotKeys></PlayerSetting></Config>")
                                         << "HotKeys.CapPic" << QVariant(123);
    QTest::newRow("CapPic hot key leaves the folder")
        << QByteArray("<Config><PlayerSetting><HotKeys><CapPic>123</CapPic><CapPicFolder>/x/</CapPicFolder>"
                      "</HotKeys></PlayerSetting></Config>")
        << "CapPicFolder" << QVariant(QStringLiteral("/base/"));
    QTest::newRow("CapPic as a group") << QByteArray("<Config><PlayerSetting><CapPic><CapPicFolder>/shots/"
                                                     "</CapPicFolder><CapPic>5</CapPic></CapPic></PlayerSetting>"
                                                     "</Config>")
                                       << "CapPicFolder" << QVariant(QStringLiteral("/shots/"));
    QTest::newRow("CapPic group leaves the hot key")
        << QByteArray("<Config><PlayerSetting><CapPic><CapPic>5</CapPic></CapPic></PlayerSetting></Config>")
        << "HotKeys.CapPic" << QVariant(16777274);
    QTest::newRow("empty folder element") << QByteArray("<Config><PlayerSetting><CapPic><CapPicFolder />"
                                                        "</CapPic></PlayerSetting></Config>")
                                          << "CapPicFolder" << QVariant(QString());
    QTest::newRow("hot key by name") << QByteArray("<Config><PlayerSetting><HotKeys><Exit>67108943</Exit>"
                                                   "</HotKeys></PlayerSetting></Config>")
                                     << "HotKeys.Exit" << QVariant(67108943);
    QTest::newRow("non-Item child dropped")
        << items("<Entry><FilePath>/a</FilePath></Entry><Item><FilePath>/b</FilePath></Item>") << "paths"
        << QVariant(QStringLiteral("/b"));
    QTest::newRow("Item without FilePath dropped")
        << items("<Item><MediaType>1</MediaType></Item><Item><FilePath /></Item><Item><FilePath>/c</FilePath>"
                 "</Item>")
        << "paths" << QVariant(QStringLiteral("/c"));
    QTest::newRow("same path twice") << items("<Item><FilePath>/a</FilePath></Item><Item><FilePath>/a</FilePath>"
                                              "</Item>")
                                     << "items" << QVariant(2);
    QTest::newRow("two lists both read") << QByteArray(
        "<Config><PlaylistFiles><Item><FilePath>/1</FilePath></Item></PlaylistFiles>"
        "<PlaylistFiles><Item><FilePath>/2</FilePath></Item></PlaylistFiles></Config>")
                                         << "paths" << QVariant(QStringLiteral("/1|/2"));
    QTest::newRow("MediaType 0 kept") << items("<Item><MediaType>0</MediaType><FilePath>/a</FilePath></Item>")
                                      << "item0.MediaType" << QVariant(0);
    QTest::newRow("empty Port no crash") << items("<Item><FilePath>/a</FilePath><Port /></Item>") << "item0.Port"
                                         << QVariant(0);
    QTest::newRow("plain key taken") << items(
        "<Item><FilePath>/a</FilePath><IsEncrypt>1</IsEncrypt><DecryptKey>abc 123</DecryptKey></Item>")
                                     << "item0.DecryptKey" << QVariant(QStringLiteral("abc 123"));
    QTest::newRow("16-character plain key")
        << items("<Item><FilePath>/a</FilePath><DecryptKey>ostrana-key-v1:x</DecryptKey></Item>") << "item0.DecryptKey"
        << QVariant(QStringLiteral("ostrana-key-v1:x"));
    QTest::newRow("damaged sealed key gives none")
        << items("<Item><FilePath>/a</FilePath><DecryptKey>ostrana-key-v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                 "</DecryptKey></Item>")
        << "item0.DecryptKey" << QVariant(QString());
    QTest::newRow("entities and CRLF") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Config>\r\n<PlaylistFiles>\r\n<Item>"
        "<FilePath>/a &amp; b &lt;c&gt;</FilePath></Item>\r\n</PlaylistFiles>\r\n</Config>\r\n")
                                       << "paths" << QVariant(QStringLiteral("/a & b <c>"));
    QTest::newRow("GB18030 under a UTF-8 declaration")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Config><PlayerSetting><CapPic><CapPicFolder>/"
                      + Gb("bfecd5d5") + "</CapPicFolder></CapPic></PlayerSetting></Config>")
        << "CapPicFolder" << QVariant(FromGb("/" + Gb("bfecd5d5")));
}

void TestPlayerConfig::lenientRead()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, what);
    QFETCH(QVariant, expected);
    QVERIFY(WriteBytes(ConfigPath(), xml));
    PlayerConfig c = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &c));
    QCOMPARE(Probe(c, what), expected);
}

void TestPlayerConfig::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::newRow("missing") << QByteArray("<none>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks only") << QByteArray(" \n\t\n");
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
    QTest::newRow("truncated") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Config>\n    <PlayerSetting>\n        <Common>\n"
        "            <Language>1</Language>\n            <PlayLoc");
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe<<<&&&", 24);
    QTest::newRow("unclosed tags") << QByteArray("<Config><PlayerSetting><Common><Language>1</Language>");
    QTest::newRow("mismatched tags") << QByteArray("<Config><PlayerSetting></Common></Config>");
}

void TestPlayerConfig::unreadableFile()
{
    QFETCH(QByteArray, content);
    if (content != "<none>")
        QVERIFY(WriteBytes(ConfigPath(), content));
    PlayerConfig c = Baseline();
    QVERIFY(!CPlayerConfigFile().ReadConfig(ConfigPath(), &c));
    CompareConfigs(c, Baseline());
    QVERIFY(!CPlayerConfigFile().ReadConfig(QString(), &c));
    QVERIFY(!CPlayerConfigFile().ReadConfig(ConfigPath(), nullptr));
}

// ---- sealed keys ----------------------------------------------------------------------------

void TestPlayerConfig::sealedKeyNotInClear()
{
    const QString key = QStringLiteral("Se3cret-Key_42");
    PlayerConfig c = Baseline();
    c.PlaylistFiles << Entry(1, "/enc.mp4", true, key, 0, 0, 0) << Entry(1, "/enc2.mp4", true, key, 0, 0, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));

    const QByteArray bytes = ReadBytes(ConfigPath());
    QVERIFY(!bytes.contains(key.toLatin1()));
    QVERIFY(!bytes.toLower().contains(key.toLatin1().toLower()));
    QVERIFY(!bytes.contains(key.toLatin1().toBase64()));
    QCOMPARE(bytes.count("<DecryptKey>ostrana-key-v1:"), 2);
    // A fresh nonce per value: the same key never gives the same text twice.
    const int first = bytes.indexOf("<DecryptKey>");
    const int second = bytes.indexOf("<DecryptKey>", first + 1);
    QVERIFY(bytes.mid(first, bytes.indexOf('<', first + 1) - first)
            != bytes.mid(second, bytes.indexOf('<', second + 1) - second));

    PlayerConfig read = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &read));
    QCOMPARE(read.PlaylistFiles.size(), 2);
    QCOMPARE(read.PlaylistFiles[0].DecryptKey, key);
    QCOMPARE(read.PlaylistFiles[1].DecryptKey, key);

    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(KeySeal::KeyFilePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);
    QVERIFY(KeySeal::KeyFilePath().startsWith(m_userDir.path() + "/Ostrana/"));
}

void TestPlayerConfig::sealedKeyUnopenable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another user's key") << "other key";
    QTest::newRow("no key file") << "no key";
    QTest::newRow("altered ciphertext") << "tamper";
    QTest::newRow("truncated value") << "truncate";
}

void TestPlayerConfig::sealedKeyUnopenable()
{
    QFETCH(QString, how);
    const QString key = QStringLiteral("abcdEFGH12345678");
    const QString sealed = KeySeal::Seal(key);
    QVERIFY(KeySeal::IsSealed(sealed));
    QCOMPARE(KeySeal::Open(sealed), key);

    QString stored = sealed;
    QTemporaryDir otherUser;
    if (how == "other key" || how == "no key") {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherUser.path()));
        if (how == "other key")
            QVERIFY(KeySeal::IsSealed(KeySeal::Seal(QStringLiteral("x")))); // makes that user's own key
    } else if (how == "tamper") {
        QByteArray blob = QByteArray::fromBase64(sealed.mid(15).toLatin1());
        blob[14] = char(blob[14] ^ 0x01);
        stored = sealed.left(15) + QString::fromLatin1(blob.toBase64());
    } else {
        stored = sealed.left(sealed.size() - 4);
    }

    const QByteArray xml = "<Config><PlaylistFiles><Item><FilePath>/a</FilePath><IsEncrypt>1</IsEncrypt><DecryptKey>"
        + stored.toLatin1() + "</DecryptKey></Item></PlaylistFiles></Config>";
    QVERIFY(WriteBytes(ConfigPath(), xml));
    PlayerConfig c = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &c));
    QCOMPARE(c.PlaylistFiles.size(), 1);
    QCOMPARE(c.PlaylistFiles[0].DecryptKey, QString());
    QVERIFY(c.PlaylistFiles[0].IsEncrypt);
}

void TestPlayerConfig::sealKeyFileKeptAside()
{
    // A damaged key file is not overwritten: its bytes are kept aside and a new key takes its place,
    // so a new key can be stored and nothing that the old file might still open is lost.
    QTemporaryDir otherUser;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherUser.path()));
    QVERIFY(QDir().mkpath(otherUser.path() + "/Ostrana"));
    QVERIFY(WriteBytes(KeySeal::KeyFilePath(), "short"));
    const QString sealed = KeySeal::Seal(QStringLiteral("secret"));
    QVERIFY(KeySeal::IsSealed(sealed));
    QCOMPARE(KeySeal::Open(sealed), QStringLiteral("secret"));
    QCOMPARE(QFileInfo(KeySeal::KeyFilePath()).size(), qint64(32));
    const QStringList retired = QDir(otherUser.path() + "/Ostrana").entryList({"SealKey.bin.unusable-*"}, QDir::Files);
    QCOMPARE(retired.size(), 1);
    QCOMPARE(ReadBytes(otherUser.path() + "/Ostrana/" + retired.first()), QByteArray("short"));

    // The configuration then holds the key sealed, never in clear.
    PlayerConfig c = Baseline();
    c.PlaylistFiles << Entry(1, "/enc.mp4", true, QStringLiteral("secret"), 0, 0, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));
    const QByteArray bytes = ReadBytes(ConfigPath());
    QVERIFY(!bytes.contains("secret"));
    QVERIFY(bytes.contains("<DecryptKey>ostrana-key-v1:"));

    // A key file others may read is tightened before use.
    QVERIFY(QFile::remove(KeySeal::KeyFilePath()));
    QVERIFY(KeySeal::IsSealed(KeySeal::Seal(QStringLiteral("k"))));
    QVERIFY(::chmod(QFile::encodeName(KeySeal::KeyFilePath()).constData(), 0644) == 0);
    QCOMPARE(KeySeal::Open(KeySeal::Seal(QStringLiteral("k"))), QStringLiteral("k"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(KeySeal::KeyFilePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

void TestPlayerConfig::keyFileTable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("missing") << "missing";
    QTest::newRow("wrong size") << "size";
    QTest::newRow("random bytes") << "random";
    QTest::newRow("unreadable: a folder in its place") << "folder";
    QTest::newRow("unreadable: no read permission") << "mode";
}

// Sealed keys and camera passwords this account cannot open survive an exit byte for byte, the
// user is to be told, a new key can still be stored, and the right key file opens them all again.
void TestPlayerConfig::keyFileTable()
{
    QFETCH(QString, how);
    if (how == "mode" && ::geteuid() == 0)
        QSKIP("the superuser reads a file without read permission");
    QTemporaryDir user;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.path()));
    PlayerConfig c = Baseline();
    c.PlaylistFiles << Entry(1, "/a.mp4", true, QStringLiteral("KeyA"), 0, 0, 0)
                    << Entry(1, "/b.mp4", true, QStringLiteral("KeyB-16-chars!!!"), 0, 0, 0)
                    << Entry(2, "rtsp://admin:S3cretPw@127.0.0.1:8554/cam", false, QString(), 0, 8554, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));
    const QByteArray before = ReadBytes(ConfigPath());
    const QByteArray goodKey = ReadBytes(KeySeal::KeyFilePath());
    QCOMPARE(goodKey.size(), 32);

    const QString keyPath = KeySeal::KeyFilePath();
    QVERIFY(QFile::remove(keyPath));
    if (how == "size") {
        QVERIFY(WriteBytes(keyPath, goodKey.left(31)));
    } else if (how == "random") {
        QByteArray other(32, '\0');
        for (int i = 0; i < other.size(); ++i)
            other[i] = char(goodKey[i] ^ (0x5A + i));
        QVERIFY(WriteBytes(keyPath, other));
    } else if (how == "folder") {
        QVERIFY(QDir().mkpath(keyPath));
    } else if (how == "mode") {
        QVERIFY(WriteBytes(keyPath, goodKey));
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0) == 0);
    }

    // Start: nothing opens, the user is to be told.
    PlayerConfig read = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &read));
    QVERIFY(read.HasUnopenedSecrets);
    QCOMPARE(read.PlaylistFiles.size(), 3);
    QCOMPARE(read.PlaylistFiles[0].DecryptKey, QString());
    QCOMPARE(read.PlaylistFiles[1].DecryptKey, QString());
    QVERIFY(!read.PlaylistFiles[2].FilePath.contains("S3cretPw"));

    // Exit as the main window does: the list is rebuilt from the playlist (which holds no key for
    // the unopened entries), and a new entry with a new key is stored next to them.
    PlayerConfig exit = read;
    exit.PlaylistFiles.clear();
    for (const PlaylistFileItem& item : read.PlaylistFiles) {
        PlaylistFileItem rebuilt = item;
        rebuilt.KeptSealedKey.clear();
        exit.PlaylistFiles << rebuilt;
    }
    exit.PlaylistFiles << Entry(1, "/c.mp4", true, QStringLiteral("NewKey"), 0, 0, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &exit));
    const QByteArray after = ReadBytes(ConfigPath());
    QVERIFY(!after.contains("NewKey"));
    const QByteArray itemsBefore = before.mid(before.indexOf("<PlaylistFiles>"),
                                              before.indexOf("</PlaylistFiles>") - before.indexOf("<PlaylistFiles>"));
    QVERIFY2(after.contains(itemsBefore), after.constData());

    // The new key opens with the key now in use.
    PlayerConfig again = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &again));
    QCOMPARE(again.PlaylistFiles.size(), 4);
    QCOMPARE(again.PlaylistFiles[3].DecryptKey, QStringLiteral("NewKey"));

    // The right key brings every old value back, whatever happened to the file in between.
    // A file without read permission was only put aside: made readable again, it opens them.
    const QDir dir(QFileInfo(keyPath).absolutePath());
    const QStringList retired = dir.entryList({"SealKey.bin.unusable-*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(retired.size(), how == "missing" || how == "random" ? 0 : 1);
    if (how == "mode") {
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(retired.first())).constData(), 0600) == 0);
    } else {
        if (how == "size")
            QCOMPARE(ReadBytes(dir.filePath(retired.first())), goodKey.left(31));
        for (const QString& name : retired)
            QVERIFY(QFileInfo(dir.filePath(name)).isDir() ? QDir(dir.filePath(name)).removeRecursively()
                                                          : QFile::remove(dir.filePath(name)));
        QVERIFY(QFile::remove(keyPath));
        QVERIFY(WriteBytes(keyPath, goodKey));
    }
    PlayerConfig restored = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &restored));
    QCOMPARE(restored.PlaylistFiles[0].DecryptKey, QStringLiteral("KeyA"));
    QCOMPARE(restored.PlaylistFiles[1].DecryptKey, QStringLiteral("KeyB-16-chars!!!"));
    QCOMPARE(restored.PlaylistFiles[2].FilePath, QStringLiteral("rtsp://admin:S3cretPw@127.0.0.1:8554/cam"));
}

void TestPlayerConfig::cameraPasswordSealed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("sealed");
    QTest::newRow("user and password") << "rtsp://admin:S3cretPw@127.0.0.1:554/Streaming/101" << true;
    QTest::newRow("'@' and ':' in the password") << "rtsp://admin:p@ss:w0rd@127.0.0.1/x" << true;
    QTest::newRow("user only") << "rtsp://viewer@127.0.0.1/live" << false;
    QTest::newRow("no user part") << "rtsp://127.0.0.1:554/live" << false;
    QTest::newRow("'@' in the path only") << "http://127.0.0.1/a@b:c" << false;
}

// A camera password is stored sealed and opens again after a restart; a URL without one stays as
// it is, in plain text.
void TestPlayerConfig::cameraPasswordSealed()
{
    QFETCH(QString, url);
    QFETCH(bool, sealed);
    PlayerConfig c = Baseline();
    c.PlaylistFiles << Entry(2, url, false, QString(), 0, 554, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));
    const QByteArray bytes = ReadBytes(ConfigPath());
    QCOMPARE(bytes.contains(url.toUtf8()), !sealed);
    if (sealed) {
        QVERIFY(!bytes.contains("S3cretPw") && !bytes.contains("p@ss:w0rd"));
        QVERIFY(bytes.contains("ostrana-key-v1"));
    }
    PlayerConfig read = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &read));
    QVERIFY(!read.HasUnopenedSecrets);
    QCOMPARE(read.PlaylistFiles.size(), 1);
    QCOMPARE(read.PlaylistFiles[0].FilePath, url);
}

// A path whose bytes are not UTF-8 is saved and restored as the same bytes.
void TestPlayerConfig::rawBytePathRoundTrip()
{
    CPlayHelper::InstallFileNameCodec();
    const QByteArray raw("/media/caf\xe9 \xff\xfe-\xe4\xb8\xad.mp4");
    const QString path = QFile::decodeName(raw);
    QCOMPARE(QFile::encodeName(path), raw);
    PlayerConfig c = Baseline();
    c.PlaylistFiles << Entry(1, path, false, QString(), 0, 0, 0)
                    << Entry(1, QString::fromUtf8("/m/\xe4\xb8\xad.mp4"), false, QString(), 0, 0, 0);
    QVERIFY(CPlayerConfigFile().WriteConfig(ConfigPath(), &c));
    PlayerConfig read = Baseline();
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &read));
    QCOMPARE(read.PlaylistFiles.size(), 2);
    QCOMPARE(QFile::encodeName(read.PlaylistFiles[0].FilePath), raw);
    // A name that is text stays text in the file, as before.
    QCOMPARE(read.PlaylistFiles[1].FilePath, QString::fromUtf8("/m/\xe4\xb8\xad.mp4"));
    QVERIFY(ReadBytes(ConfigPath())
                .contains(QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8("\xe4\xb8\xad"))));
}

// ---- damaged files at exit ------------------------------------------------------------------

void TestPlayerConfig::brokenFileKeptBeforeWrite()
{
    const QByteArray broken("<Config><PlayerSetting><Common><Language>1</Lang");
    QVERIFY(WriteBytes(ConfigPath(), broken));
    {
        CPlorvexDlg dlg;
        QVERIFY(dlg.LoadPlayerConfig());
        QCOMPARE(dlg.GetPlayerConfig()->Language, 2);
        QVERIFY(dlg.SavePlayerConfig());
    }
    QCOMPARE(ReadBytes(ConfigPath() + ".bad"), broken);
    PlayerConfig c;
    QVERIFY(CPlayerConfigFile().ReadConfig(ConfigPath(), &c));
    QCOMPARE(c.Language, 2);
    // No stray temporary files are left beside it.
    QStringList names = QDir(m_configDir.path()).entryList(QDir::Files);
    names.sort();
    QCOMPARE(names, QStringList({"GlobalConfig.xml", "PlayerConfig.xml", "PlayerConfig.xml.bad"}));
}

void TestPlayerConfig::readableFileNotCopied()
{
    CPlorvexDlg dlg;
    QVERIFY(dlg.LoadPlayerConfig());
    QVERIFY(dlg.SavePlayerConfig());
    QVERIFY(dlg.LoadPlayerConfig());
    QVERIFY(dlg.SavePlayerConfig());
    QVERIFY(!QFile::exists(ConfigPath() + ".bad"));
}

void TestPlayerConfig::brokenGlobalConfigKept()
{
    const QByteArray broken("<GlobalConfig><Language>1</Lan");
    QVERIFY(WriteBytes(GlobalPath(), broken));
    {
        CPlorvexDlg dlg;
        QVERIFY(dlg.LoadPlayerConfig());
        dlg.GetPlayerConfig()->Language = 1;
        QVERIFY(dlg.SavePlayerConfig());
    }
    QCOMPARE(ReadBytes(GlobalPath() + ".bad"), broken);
    AllGlobalConfig global;
    global.nLanguage = 2;
    QVERIFY(GlobalCfgHelper().ReadConfigFile(GlobalPath(), &global));
    QCOMPARE(global.nLanguage, 1);
}

void TestPlayerConfig::writeFailures()
{
    PlayerConfig c = Baseline();
    CPlayerConfigFile file;
    QVERIFY(!file.WriteConfig(QString(), &c));
    QVERIFY(!file.WriteConfig(ConfigPath(), nullptr));
    QVERIFY(!file.WriteConfig(m_configDir.filePath("missing folder/PlayerConfig.xml"), &c));
    QVERIFY(!QFile::exists(ConfigPath()));
    QVERIFY(!file.AddTextElement(QString(), QStringLiteral("x")));
    QVERIFY(!file.AddIntElement(QString(), 1));
    QVERIFY(!file.ReadPlayerSetting(nullptr, &c));
    QVERIFY(!file.ReadPlaylistFiles(nullptr, &c.PlaylistFiles));
}

void TestPlayerConfig::userConfigFolder_data()
{
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << QByteArray("/tmp/x y/cfg") << "/tmp/x y/cfg/Ostrana";
    QTest::newRow("trailing slash") << QByteArray("/tmp/cfg/") << "/tmp/cfg/Ostrana";
    QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.config/Ostrana";
    QTest::newRow("relative ignored") << QByteArray("cfg") << QDir::homePath() + "/.config/Ostrana";
}

void TestPlayerConfig::userConfigFolder()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    if (xdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", xdg);
    QCOMPARE(UserConfigFolder(), expected);

    // Without an override the files go beside the program, whose folder is writable here.
    SetConfigFolder(QString());
    QCOMPARE(ConfigFolder(), QCoreApplication::applicationDirPath());
}

void TestPlayerConfig::mainWindowStart()
{
    QVERIFY(WriteBytes(ConfigPath(),
                       "<Config><PlayerSetting><Common><Language>1</Language></Common>"
                       "</PlayerSetting></Config>"));
    CPlorvexDlg dlg;
    QCOMPARE(CPlorvexDlg::GetMainDlg(), static_cast<QWidget*>(&dlg));
    QVERIFY(dlg.Init());
    QCOMPARE(dlg.GetPlayerConfig()->Language, 1); // Init loads the configuration
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ostrana Player"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QLabel* pTitle = dlg.findChild<QLabel*>("m_pLabelTitle");
    QVERIFY(pTitle);
    QCOMPARE(pTitle->text(), QStringLiteral("Ostrana Player"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.width() >= 914 && dlg.height() >= 565);
}

QTEST_MAIN(TestPlayerConfig)
#include "tst_playerconfig.moc"
