// Integrity of the two language tables compiled into every program.
//
// The tables are read here with QXmlStreamReader, independently of the
// language parser of the UI library, so a fault in either shows up on its own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <iterator>

namespace {

// KeyGroup pairs a key prefix with its expected key count and the blank-separated names under it.
// initTestCase splits the names and checks that they match the count, so adding a key means
// editing the names string, the count and the 490 total together.
struct KeyGroup {
    // Must end in an underscore and hold exactly one segment after "IDS_", because tableIntegrity
    // groups table keys with prefixOf and looks the groups up by this exact string; a two-segment
    // prefix would never be found and would count zero.
    const char* prefix;
    // Checked twice: against the number of names in initTestCase, and against the number of table
    // keys that prefixOf assigns to this prefix in tableIntegrity.
    int count;
    const char* names; // blank-separated key names without the prefix
};

// Keys of the tables by prefix, with the number each prefix must hold.
const KeyGroup kKeyGroups[] = {
    {"IDS_Global_", 95,
     "Browse Reset OK Cancel Apply Exit Open Close File OpenFile OpenURL OpenFolder CloseFile "
     "OpenFail PlayControl PlayOrPause Play Pause Stop Locate VideoLocate Playlist Speed "
     "SpeedDown SpeedUp Sound SoundVolume SoundUp SoundDown GotoStart GotoEnd LastFrame "
     "NextFrame BackPlay Capture ContinuousCapture Mute ToolBox Tool Cut Merge Convert "
     "Flumino FileInfo Part CancelPart Watermark WatermarkInfo Setting Help HotKey About "
     "NormalSize DoubleSize HalfSize QuarterSize FixedSize IVS DiskNotEnough SaveFolderNotWritable Error Warning "
     "Information SaveFile URL TransmitMode Port ConCapPicCancel CutCancel Invalid "
     "RestoreCommonSpeed ImportFilelist Search GlobalTime Begin End "
     "PressHotKeyToIncreaseVolume UserManual NotFindUserManual OpenFile_2 OpenFolder_2 "
     "OpenURL_2 PlayOrPause_2 Stop_2 Exit_2 NextFrame_2 LastFrame_2 SpeedUp_2 SpeedDown_2 "
     "RestoreCommonSpeed_2 SoundUp_2 SoundDown_2 GotoStart_2 GotoEnd_2 Capture_2"},
    {"IDS_MainWnd_", 105,
     "Need StoredSecretsUnreadable UserManualNoViewer CancelBackPlay StartBackPlay HidePlaylist ShowPlaylist MuteOn "
     "MuteOff FullScreen "
     "FullScreenCancel Ready Play SpeedUp SpeedDown CaptureSuccess CaptureFail PlayFail "
     "PlaylistOvewflow AVIConvertInfo_1 AVIConvertInfo_2 AVIConvertInfo_3 AVIConvertInfo_4 "
     "AVIConvertInfo_5 AVIConvertInfo_6 AddFileToPlaylist DelFileInPlaylist ClearPlaylist "
     "Language LangChinese_SI LangEnglish OpenRecent AutoClearRecent ClearRecent TopDiaplay "
     "AlwaysTop PlayTop NeverTop PlayMode SinglePlay ListPlay SingleRepeat ListRepeat View "
     "PleaseMaxPlayWnd AddFiles PlayWnd FileRefNotDone CutFileConflict CutFileConflict_2 "
     "MergeResultFileLargeThan4G UserCancel GetKeyFramePosFail ConCapWarningDiskSpace "
     "ConCapCompleted SetSecret PleaseInputSecret ApplyToAll KeyCannotBlank KeyTooLong "
     "FileTimeLess1Second FilePathInvalid RemoveInvalidFiles OpenFolderOfFile PlayWndPrecent "
     "ThrowFrame MotionFlow MotionFlow_No MotionFlow_CPU MotionFlow_GPU ABRepeat SetABRepeatA "
     "SetABRepeatB CancelABRepeat WHRatio WHRatio_Covered WHRatio_Original WHRatio_4_3 "
     "WHRatio_16_9 ImgTurn Turn0 TurnLeft90 TurnRight90 Turn180 ConCapPicMode "
     "ConCapPicMode_ByTime ConCapPicMode_ByFrame Locate_UnitSecond Locate_UnitFrameIndex "
     "MainMenu Minimize Maximize RestoreWindow SyncPlay SyncPlayCancel "
     "UnSupportInOpenNetStream CompanyInfo PlaylistIsMax AVIConvertStart UnSupportInSnippra "
     "GetDecryptKeyWarning PleaseEnterSearchKeywords ConfirmClearPlaylist ConCapPicMode_2 "
     "ABRepeat_2"},
    {"IDS_PlaySetDlg_", 67,
     "Warn_InputFrameIndex Warn_InputValidFrameIndex Warn_PlayFileFirst Warn_InputTime "
     "Warn_InputValidTime Warn_InputInRange Warn_SelectFloder PlayerSetting PlaySetting GeneralSet Basic HotKey "
     "PictureSetting ImageControl ColorAdjust ToolSettings Options ThrowB DonotThrowB ThrowB1 "
     "ThrowB2 Lightness Hue Constrast Chromaticity SavePath SaveType PlayLocateMode "
     "TimeStampLocate FrameLocate GlobalTimeLocate X1 X2 X4 X8 X16 CombinationKey HotKeys "
     "NormalOrScreen DoubleClick F2 Dot Left Right Up Down Ctrl O C HotKeyConflict "
     "UnSupportInSyncMode ExitSavePlaylistFiles ExitSavePlayProgress AutoAddSimilarFiles "
     "AutoShowGuide ResetDefaultSetting OutputConfig Format ConCapConfig ConCapGap "
     "ConCapMaxNum Format_2 OutputConfig_2 ConCapConfig_2 ConCapGap_2 ConCapMaxNum_2 "
     "NormalOrScreen_2"},
    {"IDS_AVIConvertDlg_", 16,
     "AVIConversion ResFile TarFile Convert SelectPathFirst ConvertFail ConvertSucc "
     "ConvertStart StartAvi ConvertStop Remove Progress PlayFilelist AddFile OpenDstDir "
     "NoneFile"},
    {"IDS_SnippraDlg_", 16,
     "Snippra Preview Trimming Forward Back StartNotLessThanEnd FileAlreadyExist "
     "CreateFileFail AllocMemFail ReadFileFail WriteFileFail CutSucc CutFail SnippraWait "
     "SaveFolderIsEmpty DstIsSrc"},
    {"IDS_FileInfoDlg_", 16,
     "FileName BasicInfo FileType FileSize FileTime Resolution FilePath ExtraInfo VideoFormat "
     "FrameRateLessThan1 VideoFrameRate AudioFormat FilePath_2 FileTime_2 NoFileType NoCodec"},
    {"IDS_JointraDlg_", 31,
     "AddFile DelFile OutputSetting FileName2 FileTimeLen CannotMerge UnsupportTypeToAdd "
     "MaxMergeFileCount CreateThreadFail MinMergeFileCount SavePathEmpty MergeSucc MergeFail "
     "Start DIR ImportFilelist FORMAT Status DeleteFile Stop InvalidFile DirNotExist Enable "
     "Disable Working Finish Fail STOP OPENDIR MinMergeValidFileCount OpenSrcFile"},
    {"IDS_RegionDlg_", 2, "Set HighSpeedPlay"},
    {"IDS_PlayWnd_", 8,
     "GetPortFail FilesHasNoSyncTime PlayWndLayout 1PlayWnd 4PlayWnd 9PlayWnd 16PlayWnd "
     "VideoEnhandce"},
    {"IDS_VIE_", 27,
     "VideoEnhance ADJ EHAN DEHAZE DENOISE SHARPEN DEBLOCK CRB LENS Enable ADJ_Bright "
     "ADJ_Contrast ADJ_Saturation EHAN_Scale EHAN_Gain EHAN_Offset EHAN_Color DEHAZE_Level "
     "DEHAZE_Transmission DEHAZE_Gain DENOISE_Level SHARPEN_Level SHARPEN_Radius "
     "SHARPEN_Threshold DEBLOCK_Level LENS_Warp LENS_Zoom"},
    {"IDS_NetStream_", 9,
     "CreateConnectFail OpenConnectFail ProtocolTypeUnSupport AuthInfoError ConnectTimeOut "
     "PlugInLoadFail ConnectFail NetStreamDisconnect URLIsEmpty"},
    {"IDS_AutoExpandWnd_", 1, "Info1"},
    {"IDS_IVS_", 3, "AnaIntelData MD AddPos"},
    {"IDS_HotKeyEdit_", 2, "Number UnSupport"},
    {"IDS_Jointra_", 3, "ImportNone SelectOneItem OnExit"},
    {"IDS_Convert_", 2, "SelFile Startting"},
    {"IDS_FEC_", 37,
     "MountingType DisplayMode PTZControl PatrolSpeed PanSpeed TiltSpeed Zoom "
     "FisheyeExpansion FisheyeExpansionFailed FisheyeExpansion_2 CircleCenterCalibration "
     "Calibrate Cancel CelingMounting WallMounting TableMounting Fisheye Dual180Panorama "
     "Dual360Panorama Panorama Panorama1PTZ Panorama3PTZ Panorama8PTZ Dual360Panorama1PTZ "
     "Dual360Panorama3PTZ Dual360Panorama6PTZ Dual360Panorama8PTZ 2PTZ 4PTZ Fisheye3PTZ "
     "Fisheye8PTZ AutoScan Hide Show Volume FoucusIn FoucusOut"},
    {"IDS_TRSDlg_", 1, "Add"},
    {"IDS_GLOBE_", 1, "TRS"},
    {"IDS_TRS_", 41,
     "OPERATE STREAM_NAME GLOBAL_PROTOCOL PUBLIC_PROTOCOL PUBLIC_STATE PUBLIC_TIME "
     "GLOBAL_TASKNAME LOCALFILE_FILEPATH TASKURL GLOBAL_PUBLISH LOCAL_FILE STREAM DESKTOP "
     "GLOBAL_DSTURL STREAMFILE_SRCURL DESK_TIPS NEWTASK_FILESTREAM NEWTASK_NETSTREAM "
     "NEWTASK_DESKSTREAM GLOBAL_URLPUBLISING LOCALFILE_ADDFILEPATH TRSTASK TARURL TARCOPY DEL "
     "CLEAR COPY SUCCESS FAIL STOP PUB_SUCCESS PUB_FAILED PUB_D_AUDIO_NSUPPORT "
     "PUB_D_VIDEO_NSUPPORT PUB_D_SYS_NSUPPORT PUB_D_URL_INVALID PUB_D_DESKTOP_INVALID "
     "PUB_D_FILE_INVALID PUB_D_ERROR PLAYPAUSE PLAYPLAY"},
    {"IDS_URL_", 1, "IIIGEL"},
    {"IDS_PATH_", 1, "EMPTY"},
    {"IDS_TASKNAME_", 1, "EMPTY"},
    {"IDS_ONE_", 1, "DESKTASK_SUPPORT"},
    {"IDS_FILE_", 1, "TASK"},
    {"IDS_NET_", 1, "TASK"},
    {"IDS_DESK_", 1, "TASK"},
};

// The ":/" paths name Qt resources, so the test reads the tables embedded in the binary rather
// than the files on disk.
const char* const kEnglishTable = ":/LanguageXML/Language_en.xml";
const char* const kChineseTable = ":/LanguageXML/Language_zh_chs.xml";

// Publisher keys left out of both tables on purpose: their built-in defaults
// show in either language.
const char* const kKeysMeantMissing[] = {
    "IDS_TRS_PAUSE",
    "IDS_TRS_PROTOCOL_RTSP",
    "IDS_TRS_PROTOCOL_HLS",
    "IDS_TRS_PUB_D_DET_FAILED",
};

// Folders of the repository whose sources look texts up in the tables.
const char* const kSourceFolders[] = {
    "player", "platform", "fisheye", "publisher", "cliptool", "mergetool",
};

// Texts that read the same in Chinese as in English (names, ratios, key caps).
const char* const kLanguageNeutralKeys[] = {
    "IDS_Global_URL",
    "IDS_MainWnd_LangEnglish",
    "IDS_MainWnd_WHRatio_4_3",
    "IDS_MainWnd_WHRatio_16_9",
    "IDS_PlaySetDlg_F2",
    "IDS_PlaySetDlg_Dot",
    "IDS_PlaySetDlg_Ctrl",
    "IDS_PlaySetDlg_O",
    "IDS_PlaySetDlg_C",
    "IDS_FEC_2PTZ",
    "IDS_FEC_4PTZ",
};

// The three bytes of the UTF-8 byte-order mark, compared against the raw file bytes because the
// XML reader consumes the mark and never reports it.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
// Compared byte for byte right after the mark, so the quote style, spacing and case of the
// encoding name must match exactly.
const QByteArray kDeclaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// parseTable's result: the raw bytes for byte-level checks, the reader error, and everything found
// among the root's children. Faults are collected here rather than asserted, so each test slot
// decides which of them matter.
struct ParsedTable {
    // The whole file, kept so tableIntegrity can inspect the mark and declaration, which the
    // reader hides.
    QByteArray raw;
    QString error; // empty when the XML is well formed
    // Name of the first start element; stays empty if the file has no element or could not be
    // opened.
    QString root;
    // Counts XML comments at every depth, including any before the root element.
    int comments = 0;
    QStringList keys; // in file order, duplicates included
    // Key to text; QHash::insert replaces, so for a duplicated key only the last text survives,
    // which is why keys is kept separately.
    QHash<QString, QString> texts;
    QStringList problems; // structure that a lookup would not see as intended
};

// Opens and parses one table; an unopenable file returns with only error set and raw empty.
// Otherwise it walks the tokens, treating the first element as the root and every child as a
// String entry, then records any reader error at the end.
ParsedTable parseTable(const QString& path)
{
    ParsedTable t;
    QFile file(path);
    // Failure to open is reported through error rather than as a test failure, so tableIntegrity
    // fails with the path in its message.
    if (!file.open(QIODevice::ReadOnly)) {
        t.error = QStringLiteral("cannot open %1").arg(path);
        return t;
    }
    t.raw = file.readAll();

    // The reader works on the bytes already in memory and picks the encoding from the mark and
    // declaration itself.
    QXmlStreamReader xml(t.raw);
    // 0 means the root has not been seen yet. Children never change depth because readElementText
    // and skipCurrentElement consume their end tags, so only the root's end tag brings it back to
    // 0.
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The first start element is taken as the root whatever its name; tableIntegrity
            // compares the recorded name afterwards.
            if (depth == 0) {
                t.root = xml.name().toString();
                depth = 1;
                break;
            }
            // Any other child is reported and skipped together with its whole subtree, so a String
            // nested inside it is not counted as a key.
            if (xml.name() != QLatin1String("String")) {
                t.problems << QStringLiteral("unexpected element <%1> at line %2")
                                  .arg(xml.name().toString())
                                  .arg(xml.lineNumber());
                xml.skipCurrentElement();
                break;
            }
            // Taken before readElementText moves the reader to the closing tag, so the message
            // points at the start tag.
            const qint64 line = xml.lineNumber();
            // hasAttribute separates a missing Key from an empty one. Key="" passes this check and
            // then shows up as an unexpected key in tableIntegrity.
            if (!xml.attributes().hasAttribute(QLatin1String("Key"))) {
                t.problems << QStringLiteral("String without Key at line %1").arg(line);
                xml.skipCurrentElement();
                break;
            }
            const QString key = xml.attributes().value(QLatin1String("Key")).toString();
            // A child element inside String raises a reader error, which ends the loop because
            // atEnd() turns true on error, and the error is then stored in error.
            const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            // Every occurrence is appended, so duplicates the hash would merge remain visible to
            // tableIntegrity.
            t.keys << key;
            t.texts.insert(key, text);
            break;
        }
        // In practice only the root's end tag reaches this case, since String elements are
        // consumed whole.
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Comment: ++t.comments; break;
        // Text inside String never arrives here because readElementText takes it. What remains is
        // text between elements, where only indentation and line breaks are allowed.
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                t.problems << QStringLiteral("stray text at line %1").arg(xml.lineNumber());
            break;
        // Document start, declaration, DTD and processing instructions need no handling.
        default: break;
        }
    }
    // The line is where the reader stopped, usually at or just after the malformed markup.
    if (xml.hasError())
        t.error = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    return t;
}

// "IDS_" plus the first name segment and its underscore: the grouping prefix.
QString prefixOf(const QString& key)
{
    // Searching from index 4 skips the underscore in "IDS_". For "IDS_FEC_2PTZ" the match is at 7,
    // giving "IDS_FEC_"; for "IDS_MainWnd_WHRatio_4_3" it gives "IDS_MainWnd_".
    const int end = key.indexOf(QLatin1Char('_'), 4);
    // A key with no underscore after "IDS_" is returned whole, so it matches no group and raises
    // the prefix count that tableIntegrity compares.
    return end < 0 ? key : key.left(end + 1);
}

// Builds the full key set by joining each prefix with each name. A name listed twice in one group
// collapses here, which initTestCase detects by comparing the set size with the summed counts.
QSet<QString> expectedKeys()
{
    QSet<QString> keys;
    for (const KeyGroup& g : kKeyGroups) {
        // The names strings are split literals glued by the compiler; SkipEmptyParts keeps a
        // doubled or trailing blank from producing an empty name.
        const QStringList names = QString::fromLatin1(g.names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& n : names)
            keys.insert(QString::fromLatin1(g.prefix) + n);
    }
    return keys;
}

// Exact, case-sensitive comparison against the short list of keys that are allowed to be absent.
bool isMeantMissing(const QString& key)
{
    for (const char* k : kKeysMeantMissing)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// Prefix match, so "build", "build-asan" and any other folder starting with "build" are all
// skipped, as are dot folders. It applies only to subfolders found during the walk, not to the
// top-level source folders.
bool isBuildFolder(const QString& name)
{
    return name.startsWith(QLatin1String("build")) || name.startsWith(QLatin1Char('.'))
        || name == QLatin1String("CMakeFiles");
}

// Every complete key written as a string literal in the C++ sources below dir.
// A literal ending in "_" is a prefix being assembled, not a key.
void scanFolder(const QString& dir, QSet<QString>& keys, int& files)
{
    // The key must sit between double quotes and end in a letter or digit. So "IDS_Prefix_" is
    // rejected, a bare IDS_ word in a comment is ignored, and u8"IDS_X" still matches because the
    // match starts at the quote. Being static, the pattern is compiled once.
    static const QRegularExpression literal(QStringLiteral("\"(IDS_[A-Za-z0-9_]*[A-Za-z0-9])\""));
    const QDir d(dir);
    // Hidden entries are listed so dot folders reach isBuildFolder and are skipped explicitly.
    // Sorting by name makes the walk order deterministic.
    const QFileInfoList entries =
        d.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (fi.isDir()) {
            // Symbolic links to folders are not followed, so a link back up the tree cannot cause
            // endless recursion or double counting.
            if (!fi.isSymLink() && !isBuildFolder(fi.fileName()))
                scanFolder(fi.filePath(), keys, files);
            continue;
        }
        // suffix() is the text after the last dot, so "moc_Main.cpp" counts as cpp. The comparison
        // is case-sensitive, so ".CPP" and ".hpp" files are skipped.
        const QString suffix = fi.suffix();
        if (suffix != QLatin1String("cpp") && suffix != QLatin1String("h"))
            continue;
        QFile f(fi.filePath());
        // Unreadable files are skipped silently and not counted in files.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Counts only the files actually read, which sourceKeyScanner checks against its tree.
        ++files;
        // Decoded as UTF-8 so literals next to non-ASCII text in the same file still match.
        const QString text = QString::fromUtf8(f.readAll());
        auto it = literal.globalMatch(text);
        while (it.hasNext())
            keys.insert(it.next().captured(1));
    }
}

// Scans only the fixed top-level folders under root and skips any that are missing. A root without
// them yields an empty set and zero files instead of failing, which is why
// sourceKeysExistInBothTables checks the root first.
QSet<QString> scanSourceKeys(const QString& root, int* filesScanned = nullptr)
{
    QSet<QString> keys;
    int files = 0;
    for (const char* folder : kSourceFolders) {
        const QString path = QDir(root).filePath(QString::fromLatin1(folder));
        if (QFileInfo(path).isDir())
            scanFolder(path, keys, files);
    }
    // The count is optional; callers that pass nothing only get the keys.
    if (filesScanned)
        *filesScanned = files;
    return keys;
}

// Collects printf-style specifiers in order: a percent sign, optional flags, width and precision,
// then a letter or another percent. "Press %s to Increase Volume" gives ["%s"], and "100%%" gives
// ["%%"]. Because order is kept, two specifiers swapped in a translation count as different.
QStringList formatSpecifiers(const QString& text)
{
    static const QRegularExpression specifier(QStringLiteral("%[-+ #0-9.]*[a-zA-Z%]"));
    QStringList out;
    auto it = specifier.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

// Takes the set by value and sorts it, so failure messages list keys in a stable order from run to
// run.
QString sortedJoin(QSet<QString> set)
{
    QStringList l(set.begin(), set.end());
    l.sort();
    return l.join(QLatin1String(", "));
}

} // namespace

// QtTest runs the private slots in declaration order after initTestCase. initTestCase fills m_en
// and m_zh, which every later slot except tableIntegrity and sourceKeyScanner reads. If
// initTestCase fails, QtTest runs none of the other slots.
class TestLanguageTables : public QObject {
    Q_OBJECT

private:
    // Parsed once in initTestCase and shared read-only by the comparison slots.
    ParsedTable m_en;
    ParsedTable m_zh;

private slots:
    void initTestCase();
    void tableIntegrity_data();
    void tableIntegrity();
    void sameKeysInBothTables();
    void englishTexts_data();
    void englishTexts();
    void chineseFixedTexts_data();
    void chineseFixedTexts();
    void chineseTextsAreTranslated();
    void formatSpecifiersAgree();
    void publisherKeysMeantMissing();
    void sourceKeyScanner();
    void sourceKeysExistInBothTables();
};

// Validates the expected key list before any table is compared against it, then parses both tables
// into the members.
void TestLanguageTables::initTestCase()
{
    // The key list itself must add up, or every comparison below is meaningless.
    int total = 0;
    for (const KeyGroup& g : kKeyGroups) {
        // The same blank split that expectedKeys uses, so the count matches what the comparisons
        // will see.
        const int listed = QString::fromLatin1(g.names).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        // The message is the prefix, which points straight at the group whose count or names are
        // out of step.
        QVERIFY2(listed == g.count, g.prefix);
        total += g.count;
    }
    // The sum of all group counts. The next check catches a name repeated inside one group, since
    // the set would then be smaller than 490.
    QCOMPARE(total, 490);
    QCOMPARE(expectedKeys().size(), 490);

    // QFile::exists on a ":/" path checks the resource table, so this fails if the XML was not
    // embedded at build time.
    QVERIFY2(QFile::exists(QLatin1String(kEnglishTable)), "English table not compiled in");
    QVERIFY2(QFile::exists(QLatin1String(kChineseTable)), "Chinese table not compiled in");
    m_en = parseTable(QLatin1String(kEnglishTable));
    m_zh = parseTable(QLatin1String(kChineseTable));
}

void TestLanguageTables::tableIntegrity_data()
{
    // One row per table, so each table's integrity result is reported on its own.
    QTest::addColumn<QString>("path");
    QTest::newRow("en") << QString::fromLatin1(kEnglishTable);
    QTest::newRow("zh_chs") << QString::fromLatin1(kChineseTable);
}

void TestLanguageTables::tableIntegrity()
{
    QFETCH(QString, path);
    // Parses afresh instead of using the members, so this slot does not depend on initTestCase's
    // copies.
    const ParsedTable t = parseTable(path);

    // Byte-level check; the reader would accept a file without the mark.
    QVERIFY2(t.raw.startsWith(kUtf8Bom), "no UTF-8 byte-order mark");
    // mid() skips exactly the three mark bytes, so nothing may come between the mark and the
    // declaration.
    QVERIFY2(t.raw.mid(kUtf8Bom.size()).startsWith(kDeclaration), "declaration missing right after the mark");
    // Reader errors include the position where parsing stopped.
    QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
    QCOMPARE(t.root, QStringLiteral("Language"));
    // Collects unexpected elements, String without Key, and stray text into a single message.
    QVERIFY2(t.problems.isEmpty(), qPrintable(t.problems.join(QLatin1String("; "))));
    // One comment heads each group of keys.
    QVERIFY2(t.comments >= int(std::size(kKeyGroups)), qPrintable(QStringLiteral("%1 group comments").arg(t.comments)));

    // Unique keys, exactly those of the list.
    QSet<QString> seen;
    // A key appearing three times is listed twice, once for each repeat after the first.
    QStringList duplicates;
    for (const QString& k : t.keys) {
        if (seen.contains(k))
            duplicates << k;
        seen.insert(k);
    }
    QVERIFY2(duplicates.isEmpty(),
             qPrintable(QStringLiteral("duplicate keys: ") + duplicates.join(QLatin1String(", "))));
    // Set difference both ways: missing names keys the list expects, unexpected names keys the
    // table adds.
    const QSet<QString> expected = expectedKeys();
    QVERIFY2((expected - seen).isEmpty(), qPrintable(QStringLiteral("missing: ") + sortedJoin(expected - seen)));
    QVERIFY2((seen - expected).isEmpty(), qPrintable(QStringLiteral("unexpected: ") + sortedJoin(seen - expected)));
    // Counts every String entry; with no duplicates and equal sets this also confirms nothing was
    // parsed twice.
    QCOMPARE(t.keys.size(), 490);

    // Tallies table keys by the prefix prefixOf derives, which must reproduce the groups exactly.
    QHash<QString, int> perPrefix;
    for (const QString& k : t.keys)
        ++perPrefix[prefixOf(k)];
    // An extra prefix here means a key outside every group, such as one with no segment
    // underscore.
    QCOMPARE(perPrefix.size(), int(std::size(kKeyGroups)));
    // QHash::value returns 0 for a prefix absent from the table, so an empty group is reported as
    // holding 0.
    for (const KeyGroup& g : kKeyGroups)
        QVERIFY2(perPrefix.value(QLatin1String(g.prefix)) == g.count,
                 qPrintable(QStringLiteral("%1 holds %2, expected %3")
                                .arg(QLatin1String(g.prefix))
                                .arg(perPrefix.value(QLatin1String(g.prefix)))
                                .arg(g.count)));

    // Texts are single lines without padding; a wanted line break is written as
    // backslash-n and must not arrive as a real one.
    for (auto it = t.texts.cbegin(); it != t.texts.cend(); ++it) {
        // texts holds only the last text of each key, but duplicates have already failed above.
        const QString& text = it.value();
        // A text of only blanks counts as empty.
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(it.key() + QStringLiteral(": empty text")));
        // trimmed() only strips the ends, so spaces inside the text are allowed.
        QVERIFY2(text == text.trimmed(), qPrintable(it.key() + QStringLiteral(": leading or trailing blanks")));
        // A character reference such as &#10; also decodes to a real newline and fails here, just
        // like a literal break.
        QVERIFY2(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
                     && !text.contains(QLatin1Char('\t')),
                 qPrintable(it.key() + QStringLiteral(": raw control character")));
        // U+FFFD in a text fails here, whether the file contains it or the reader produced it
        // while decoding.
        QVERIFY2(!text.contains(QChar::ReplacementCharacter), qPrintable(it.key() + QStringLiteral(": invalid UTF-8")));
    }
}

void TestLanguageTables::sameKeysInBothTables()
{
    // Compared as sets; duplicates and order are tableIntegrity's concern.
    const QSet<QString> en(m_en.keys.begin(), m_en.keys.end());
    const QSet<QString> zh(m_zh.keys.begin(), m_zh.keys.end());
    QVERIFY2((en - zh).isEmpty(), qPrintable(QStringLiteral("only English: ") + sortedJoin(en - zh)));
    QVERIFY2((zh - en).isEmpty(), qPrintable(QStringLiteral("only Chinese: ") + sortedJoin(zh - en)));
}

// What an English user sees where it differs from the default passed to the lookup.
void TestLanguageTables::englishTexts_data()
{
    // Each row pairs a key with the exact English text the table must hold.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // Static two-column array of key and expected text; the texts are UTF-8 because some contain a
    // degree sign.
    static const char* const rows[][2] = {
        {"IDS_AutoExpandWnd_Info1", "Drag the file to here. Window-division extends to"},
        {"IDS_FEC_FisheyeExpansion", "Fisheye Expansion"},
        {"IDS_FEC_FisheyeExpansionFailed", "Fisheye Expansion Failed"},
        {"IDS_FEC_FisheyeExpansion_2", "Fisheye Expansion:"},
        {"IDS_Global_Begin", "From"},
        {"IDS_Global_CancelPart", "Cancel Digital Zoom"},
        {"IDS_Global_Capture_2", "Capture:"},
        {"IDS_Global_Cut", "Clip"},
        {"IDS_Global_End", "To"},
        {"IDS_Global_Exit_2", "Exit:"},
        {"IDS_Global_FileInfo", "File Information"},
        {"IDS_Global_GlobalTime", "Accurate Time"},
        {"IDS_Global_GotoEnd", "Last Frame"},
        {"IDS_Global_GotoEnd_2", "Last Frame:"},
        {"IDS_Global_GotoStart", "First Frame"},
        {"IDS_Global_GotoStart_2", "First Frame:"},
        {"IDS_Global_IVS", "VCA Info."},
        {"IDS_Global_Information", "Hint"},
        {"IDS_Global_LastFrame", "Frame Backward"},
        {"IDS_Global_LastFrame_2", "Frame Backward:"},
        {"IDS_Global_NextFrame", "Frame Forward"},
        {"IDS_Global_NextFrame_2", "Frame Forward:"},
        {"IDS_Global_OpenFile_2", "Open File:"},
        {"IDS_Global_OpenFolder", "Open Directory"},
        {"IDS_Global_OpenFolder_2", "Open Directory:"},
        {"IDS_Global_OpenURL_2", "Open URL:"},
        {"IDS_Global_Part", "Digital Zoom"},
        {"IDS_Global_Play", "Play"},
        {"IDS_Global_PlayOrPause_2", "Play/Pause:"},
        {"IDS_Global_Port", "Port No."},
        {"IDS_Global_PressHotKeyToIncreaseVolume", "Press %s to Increase Volume"},
        {"IDS_Global_RestoreCommonSpeed", "Restore Normal Speed"},
        {"IDS_Global_RestoreCommonSpeed_2", "Restore Normal Speed:"},
        {"IDS_Global_Setting", "Settings"},
        {"IDS_Global_SoundDown_2", "Volume -:"},
        {"IDS_Global_SoundUp_2", "Volume +:"},
        {"IDS_Global_SpeedDown_2", "Slow Forward:"},
        {"IDS_Global_SpeedUp_2", "Fast Forward:"},
        {"IDS_Global_Stop_2", "Stop:"},
        {"IDS_Global_TransmitMode", "Connection Mode"},
        {"IDS_IVS_AddPos", "POS Text Overlay"},
        {"IDS_IVS_AnaIntelData", "VCA"},
        {"IDS_IVS_MD", "Motion Detection"},
        {"IDS_MainWnd_ABRepeat", "Repeat A-B Segment"},
        {"IDS_MainWnd_ABRepeat_2", "Repeat A-B Segment:"},
        {"IDS_MainWnd_AddFileToPlaylist", "Add File"},
        {"IDS_MainWnd_AlwaysTop", "Always Stick on Top"},
        {"IDS_MainWnd_ApplyToAll", "Apply to All"},
        {"IDS_MainWnd_CaptureSuccess", "Capture completed."},
        {"IDS_MainWnd_ClearPlaylist", "Clear Playlist"},
        {"IDS_MainWnd_ConCapCompleted", "Continuous capture completed."},
        {"IDS_MainWnd_ConCapPicMode_2", "Mode:"},
        {"IDS_MainWnd_ConCapPicMode_ByFrame", "By Frame"},
        {"IDS_MainWnd_ConCapPicMode_ByTime", "By Time"},
        {"IDS_MainWnd_ConCapWarningDiskSpace", "Continuous capture, please note the disk space."},
        {"IDS_MainWnd_ConfirmClearPlaylist", "The file list will be cleared. Continue?"},
        {"IDS_MainWnd_DelFileInPlaylist", "Delete File"},
        {"IDS_MainWnd_FileRefNotDone", "Generating file index. Please wait..."},
        {"IDS_MainWnd_FullScreenCancel", "Exit Full Screen"},
        {"IDS_MainWnd_ImgTurn", "Image Rotation"},
        {"IDS_MainWnd_KeyCannotBlank", "The key cannot be empty."},
        {"IDS_MainWnd_KeyTooLong", "The key length exceeds the limit."},
        {"IDS_MainWnd_ListPlay", "Order"},
        {"IDS_MainWnd_ListRepeat", "Repeat All"},
        {"IDS_MainWnd_Locate_UnitFrameIndex", "Frame"},
        {"IDS_MainWnd_Locate_UnitSecond", "Second"},
        {"IDS_MainWnd_MotionFlow", "Motion Flow"},
        {"IDS_MainWnd_MotionFlow_CPU", "CPU Motion Flow"},
        {"IDS_MainWnd_MotionFlow_GPU", "GPU Motion Flow"},
        {"IDS_MainWnd_MotionFlow_No", "Disable"},
        {"IDS_MainWnd_MuteOff", "Audio on"},
        {"IDS_MainWnd_Need", "No"},
        {"IDS_MainWnd_NeverTop", "Never Stick on Top"},
        {"IDS_MainWnd_OpenFolderOfFile", "File Location"},
        {"IDS_MainWnd_PlayTop", "Stick on Top When Playing"},
        {"IDS_MainWnd_PlayWndPrecent", "Window Size"},
        {"IDS_MainWnd_PlaylistIsMax", "No more file can be added to the playlist."},
        {"IDS_MainWnd_PleaseEnterSearchKeywords", "Please enter the keywords."},
        {"IDS_MainWnd_RemoveInvalidFiles", "Remove Invalid File"},
        {"IDS_MainWnd_RestoreWindow", "Restore Window"},
        {"IDS_MainWnd_SetSecret", "Enter Key"},
        {"IDS_MainWnd_SinglePlay", "Single"},
        {"IDS_MainWnd_SingleRepeat", "Repeat One"},
        {"IDS_MainWnd_ThrowFrame", "Drop Frame"},
        {"IDS_MainWnd_TopDiaplay", "Stick on Top"},
        {"IDS_MainWnd_Turn0", "Return"},
        {"IDS_MainWnd_Turn180", "Rotate 180°"},
        {"IDS_MainWnd_TurnLeft90", "Rotate Left 90°"},
        {"IDS_MainWnd_TurnRight90", "Rotate Right 90°"},
        {"IDS_MainWnd_UnSupportInOpenNetStream", "The operation is not supported during playing network stream."},
        {"IDS_MainWnd_WHRatio", "Aspect Ratio"},
        {"IDS_MainWnd_WHRatio_Covered", "Fill Window"},
        {"IDS_MainWnd_WHRatio_Original", "Original Size"},
        {"IDS_NetStream_AuthInfoError", "Authentication information error."},
        {"IDS_NetStream_ConnectFail", "Connection failed."},
        {"IDS_NetStream_ConnectTimeOut", "Connection timed out."},
        {"IDS_NetStream_CreateConnectFail", "Creating conversation failed."},
        {"IDS_NetStream_NetStreamDisconnect", "Network disconnected."},
        {"IDS_NetStream_OpenConnectFail", "Opening conversation failed."},
        {"IDS_NetStream_PlugInLoadFail", "Loading plug-in failed."},
        {"IDS_NetStream_ProtocolTypeUnSupport", "Unsupported protocol type."},
        {"IDS_NetStream_URLIsEmpty", "The URL is empty."},
        {"IDS_PlaySetDlg_AutoAddSimilarFiles", "Auto-add Similar Files"},
        {"IDS_PlaySetDlg_AutoShowGuide", "Show Guide"},
        {"IDS_PlaySetDlg_Basic", "Basic"},
        {"IDS_PlaySetDlg_ColorAdjust", "Color Adjustment"},
        {"IDS_PlaySetDlg_ConCapConfig_2", "Continuous Capture Settings:"},
        {"IDS_PlaySetDlg_ConCapGap_2", "Interval:"},
        {"IDS_PlaySetDlg_ConCapMaxNum_2", "Max. Capture Number:"},
        {"IDS_PlaySetDlg_DonotThrowB", "Do not Drop Frame"},
        {"IDS_PlaySetDlg_ExitSavePlayProgress", "Save Playing Progress When Exit"},
        {"IDS_PlaySetDlg_ExitSavePlaylistFiles", "Save List File When Exit"},
        {"IDS_PlaySetDlg_Format_2", "Format:"},
        {"IDS_PlaySetDlg_FrameLocate", "Locate by Frame"},
        {"IDS_PlaySetDlg_GlobalTimeLocate", "Locate by Accurate Time"},
        {"IDS_PlaySetDlg_HotKeys", "Hotkey"},
        {"IDS_PlaySetDlg_NormalOrScreen_2", "Nomal/Full Screen:"},
        {"IDS_PlaySetDlg_OutputConfig_2", "Output Settings:"},
        {"IDS_PlaySetDlg_PlayLocateMode", "Locate by"},
        {"IDS_PlaySetDlg_PlayerSetting", "Player Settings"},
        {"IDS_PlaySetDlg_SavePath", "Saving Path:"},
        {"IDS_PlaySetDlg_ThrowB1", "Drop 1 Frame"},
        {"IDS_PlaySetDlg_ThrowB2", "Drop 2 Frame"},
        {"IDS_PlaySetDlg_TimeStampLocate", "Locate by Timestamp"},
        {"IDS_PlaySetDlg_Warn_InputFrameIndex", "Please enter a frame number:"},
        {"IDS_PlaySetDlg_Warn_InputTime", "Please enter the time:"},
        {"IDS_PlayWnd_16PlayWnd", "16-window"},
        {"IDS_PlayWnd_1PlayWnd", "1-window"},
        {"IDS_PlayWnd_4PlayWnd", "4-window"},
        {"IDS_PlayWnd_9PlayWnd", "9-window"},
        {"IDS_PlayWnd_FilesHasNoSyncTime", "The files do not have overlapping time. Failed to play synchronously."},
        {"IDS_PlayWnd_GetPortFail", "Failed to get the port No.."},
        {"IDS_PlayWnd_PlayWndLayout", "Window Division"},
    };
    // The row is named after the key, so a failure names the key; the text is decoded as UTF-8 to
    // keep non-ASCII characters intact.
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1]);
}

void TestLanguageTables::englishTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Checked before comparing because QHash::value returns an empty string for a missing key,
    // which would give a less clear mismatch.
    QVERIFY2(m_en.texts.contains(key), "key missing from the English table");
    QCOMPARE(m_en.texts.value(key), text);
}

// Chinese texts fixed by the dialogs that show them.
void TestLanguageTables::chineseFixedTexts_data()
{
    // Same shape as the English rows: the key and the exact Chinese text.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    static const char* const rows[][2] = {
        {"IDS_Global_OpenURL", "打开URL"},
        {"IDS_Global_URL", "URL"},
        {"IDS_Global_TransmitMode", "连接方式"},
        {"IDS_Global_Port", "端口号"},
        {"IDS_NetStream_URLIsEmpty", "URL为空"},
        {"IDS_Global_Information", "提醒"},
        {"IDS_NetStream_ProtocolTypeUnSupport", "协议类型不支持"},
        {"IDS_NetStream_ConnectTimeOut", "连接超时"},
        {"IDS_NetStream_AuthInfoError", "认证信息错误"},
        {"IDS_NetStream_PlugInLoadFail", "插件载入失败"},
        {"IDS_NetStream_ConnectFail", "连接失败"},
        {"IDS_PlaySetDlg_TimeStampLocate", "时间戳定位"},
        {"IDS_PlaySetDlg_FrameLocate", "帧号定位"},
        {"IDS_PlaySetDlg_Warn_InputTime", "请输入时间："},
        {"IDS_PlaySetDlg_Warn_InputFrameIndex", "请输入帧号："},
        {"IDS_MainWnd_Locate_UnitSecond", "单位：秒"},
        {"IDS_MainWnd_Locate_UnitFrameIndex", "单位：帧"},
        {"IDS_PlaySetDlg_GlobalTimeLocate", "全局时间定位"},
        {"IDS_Global_Begin", "开始"},
        {"IDS_Global_End", "结束"},
        {"IDS_PlaySetDlg_Warn_InputValidTime", "请输入有效范围的时间！"},
        {"IDS_Global_FileInfo", "文件信息"},
        {"IDS_FileInfoDlg_FileType", "文件类型"},
        {"IDS_FileInfoDlg_Resolution", "分辨率"},
        {"IDS_FileInfoDlg_VideoFormat", "视频格式"},
        {"IDS_FileInfoDlg_VideoFrameRate", "视频帧率"},
        {"IDS_FileInfoDlg_AudioFormat", "音频格式"},
        {"IDS_FileInfoDlg_FilePath", "文件路径"},
        {"IDS_FileInfoDlg_FrameRateLessThan1", "视频帧率小于1"},
        {"IDS_FileInfoDlg_NoFileType", "无"},
        {"IDS_FileInfoDlg_NoCodec", "无"},
        {"IDS_Global_Watermark", "水印"},
        {"IDS_Global_About", "关于"},
    };
    // Row names are the keys; texts are decoded from UTF-8 source literals.
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1]);
}

void TestLanguageTables::chineseFixedTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // A missing key fails here rather than comparing against the empty string value() would
    // return.
    QVERIFY2(m_zh.texts.contains(key), "key missing from the Chinese table");
    QCOMPARE(m_zh.texts.value(key), text);
}

// A Chinese table text without a single Chinese character is an English text
// left untranslated (or copied into the wrong table).
void TestLanguageTables::chineseTextsAreTranslated()
{
    // Keys whose Chinese text may legitimately contain no Han character.
    QSet<QString> neutral;
    for (const char* k : kLanguageNeutralKeys)
        neutral.insert(QLatin1String(k));
    // Matches any character of the Unicode Han script anywhere in the text.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList untranslated;
    for (auto it = m_zh.texts.cbegin(); it != m_zh.texts.cend(); ++it) {
        // One Han character anywhere is enough to pass, so a text in mixed script counts as
        // translated.
        if (!neutral.contains(it.key()) && !han.match(it.value()).hasMatch())
            untranslated << it.key();
    }
    // Sorted so the failure lists untranslated keys in a stable order.
    untranslated.sort();
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1String(", "))));
}

// Texts used as printf formats must take the same arguments in both languages.
void TestLanguageTables::formatSpecifiersAgree()
{
    QStringList mismatched;
    int formats = 0;
    // Iterates the English texts. A key missing from the Chinese table yields an empty string
    // there, which mismatches only if the English text has specifiers.
    for (auto it = m_en.texts.cbegin(); it != m_en.texts.cend(); ++it) {
        const QStringList en = formatSpecifiers(it.value());
        // Counts English texts with at least one specifier, so the checks below can notice if
        // formats disappear from the table.
        formats += en.isEmpty() ? 0 : 1;
        // Whole-list comparison: the same specifiers in the same order. For example, English
        // ["%s"] against Chinese ["%d"] or [] is a mismatch.
        if (en != formatSpecifiers(m_zh.texts.value(it.key())))
            mismatched << it.key();
    }
    mismatched.sort();
    QVERIFY2(mismatched.isEmpty(), qPrintable(mismatched.join(QLatin1String(", "))));
    // The speed and volume texts are formats; losing them would go unnoticed above.
    QVERIFY(formats >= 3);
    // Exactly one %d; a second specifier or a different conversion changes the list.
    QCOMPARE(formatSpecifiers(m_en.texts.value(QStringLiteral("IDS_MainWnd_SpeedUp"))),
             QStringList{QStringLiteral("%d")});
    QCOMPARE(formatSpecifiers(m_en.texts.value(QStringLiteral("IDS_Global_PressHotKeyToIncreaseVolume"))),
             QStringList{QStringLiteral("%s")});
}

// Both tables must lack each listed key, so adding one to either table fails here.
void TestLanguageTables::publisherKeysMeantMissing()
{
    // The message is the key itself.
    for (const char* k : kKeysMeantMissing) {
        QVERIFY2(!m_en.texts.contains(QLatin1String(k)), k);
        QVERIFY2(!m_zh.texts.contains(QLatin1String(k)), k);
    }
}

// The scan below is only as good as its file walk: check it on a small tree.
void TestLanguageTables::sourceKeyScanner()
{
    // The folder and everything written into it are deleted when root goes out of scope.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // QVERIFY inside the lambda returns from the lambda only, so a failed write is recorded and
    // the test continues with the remaining files.
    const auto write = [&](const QString& rel, const QByteArray& content) {
        const QString path = root.filePath(rel);
        // mkpath creates every missing parent folder, which the deep paths below require.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // One file covering four cases: a plain literal is found, a bare word in a comment is not, a
    // literal ending in an underscore is not, and a u8 literal is found.
    write(QStringLiteral("player/mainwindow/Main.cpp"),
          "CLanguageParser::FindString(\"IDS_Found_One\", s, \"x\");\n"
          "// IDS_NotALiteral in a comment\n"
          "QString k = QString(\"IDS_Prefix_\") + n; QString u = u8\"IDS_Found_Utf8\";\n");
    // Four folders deep under a scanned folder, checking that recursion reaches nested headers.
    write(QStringLiteral("platform/skinforge/deep/er/Helper.h"), "#define K \"IDS_Found_Two\"\n");
    // A second top-level folder, checking that scanning covers more than one entry of the folder
    // list.
    write(QStringLiteral("mergetool/Merge.cpp"), "f(\"IDS_Found_Three\");\n");
    // Skipped because the folder name starts with "build", even though the file is a .cpp.
    write(QStringLiteral("player/build-asan/moc_Main.cpp"), "\"IDS_Skipped_Build\"\n");
    // Skipped as a dot folder.
    write(QStringLiteral("player/.cache/x.cpp"), "\"IDS_Skipped_Hidden\"\n");
    // Read by no one, because only cpp and h suffixes are scanned.
    write(QStringLiteral("player/notes.txt"), "\"IDS_Skipped_Txt\"\n");
    // "tests" is not among the scanned folders, so nothing under it is visited.
    write(QStringLiteral("tests/player/tst.cpp"), "\"IDS_Skipped_Tests\"\n");
    // A top-level "build" folder is not in the folder list, so it is never entered.
    write(QStringLiteral("build/player/y.cpp"), "\"IDS_Skipped_TopBuild\"\n");

    int files = 0;
    // Scans the temporary tree exactly as the real source tree is scanned.
    const QSet<QString> found = scanSourceKeys(root.path(), &files);
    const QSet<QString> expected{QStringLiteral("IDS_Found_One"), QStringLiteral("IDS_Found_Utf8"),
                                 QStringLiteral("IDS_Found_Two"), QStringLiteral("IDS_Found_Three")};
    // Compared as sorted joined strings so a mismatch prints both full lists.
    QCOMPARE(sortedJoin(found), sortedJoin(expected));
    // Main.cpp, Helper.h and Merge.cpp; the skipped files must not be counted.
    QCOMPARE(files, 3);
}

void TestLanguageTables::sourceKeysExistInBothTables()
{
    // The environment variable overrides the compile-time default path.
    QString root = qEnvironmentVariable("OSTRANA_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(OSTRANA_SOURCE_DIR_DEFAULT);
    // Requiring the LanguageXML folder stops a wrong root from scanning nothing and passing with
    // zero keys.
    QVERIFY2(QFileInfo(QDir(root).filePath(QStringLiteral("LanguageXML"))).isDir(),
             qPrintable(QStringLiteral("not the source tree: ") + root));

    int files = 0;
    const QSet<QString> used = scanSourceKeys(root, &files);
    // The counts appear in the log, so a sudden drop in scanned files stands out even when the
    // test passes.
    qInfo("%d source files, %d distinct keys looked up", files, int(used.size()));

    QStringList missingEn;
    QStringList missingZh;
    // Each key used in the sources must exist in both tables unless it is one of the keys meant to
    // be missing.
    for (const QString& k : used) {
        if (isMeantMissing(k))
            continue;
        if (!m_en.texts.contains(k))
            missingEn << k;
        if (!m_zh.texts.contains(k))
            missingZh << k;
    }
    // Sorted so each message lists its keys in a stable order.
    missingEn.sort();
    missingZh.sort();
    QVERIFY2(missingEn.isEmpty(),
             qPrintable(QStringLiteral("not in the English table: ") + missingEn.join(QLatin1String(", "))));
    QVERIFY2(missingZh.isEmpty(),
             qPrintable(QStringLiteral("not in the Chinese table: ") + missingZh.join(QLatin1String(", "))));
}

// Runs the tests with a QCoreApplication, so no GUI is needed. The .moc include that follows is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLanguageTables)
#include "tst_languagetables.moc"
