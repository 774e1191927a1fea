#include "tst_playhelper.h"

#include "CPlayHelper.h"

#include <QTextCodec>
#include <QUrl>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QStorageInfo>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

Q_DECLARE_METATYPE(VIDR_SYSTEM_TIME)

namespace {

VIDR_SYSTEM_TIME T(int nYear, int nMon, int nDay, int nHour = 0, int nMin = 0, int nSec = 0, int nMs = 0)
{
    VIDR_SYSTEM_TIME st;
    st.dwYear = nYear;
    st.dwMon = nMon;
    st.dwDay = nDay;
    st.dwHour = nHour;
    st.dwMin = nMin;
    st.dwSec = nSec;
    st.dwMs = nMs;
    return st;
}

QString Text(const VIDR_SYSTEM_TIME& st)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", st.dwYear, st.dwMon, st.dwDay, st.dwHour, st.dwMin,
                             st.dwSec, st.dwMs);
}

bool WriteBytes(const QString& strPath, const QByteArray& baContent)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baContent) == baContent.size();
}

} // namespace

// ---- Files and paths

void TestPlayHelper::fileExistAndSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // -1: a folder; -2: nothing there
    QTest::newRow("plain") << "plain.mp4" << 1234;
    QTest::newRow("empty file") << "empty.mp4" << 0;
    QTest::newRow("blanks and quotes") << "a  \"b\" 'c'.mp4" << 10;
    QTest::newRow("non-ASCII") << QString::fromUtf8("录像 01.mp4") << 77;
    QTest::newRow("leading blanks") << "  lead.mp4" << 5;
    QTest::newRow("folder") << "folder" << -1;
    QTest::newRow("missing") << "missing.mp4" << -2;
}

void TestPlayHelper::fileExistAndSize()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QString strPath = m_dir.path() + QLatin1Char('/') + name;
    if (size >= 0) {
        QVERIFY(WriteBytes(strPath, QByteArray(size, 'v')));
    } else if (size == -1) {
        QVERIFY(QDir().mkpath(strPath));
    }
    bool bExist = size < 0;
    QCOMPARE(CPlayHelper::IsFileExist(strPath, &bExist), size >= 0);
    QCOMPARE(bExist, size >= 0);
    QCOMPARE(CPlayHelper::IsFileExist(strPath), size >= 0);
    // The same name with the leading blanks trimmed away is another file.
    if (name.startsWith(QLatin1Char(' '))) {
        QVERIFY(!CPlayHelper::IsFileExist(m_dir.path() + QLatin1Char('/') + name.trimmed()));
    }

    quint64 u64Size = 999;
    QCOMPARE(CPlayHelper::GetFileDiskSize(strPath, u64Size), size >= 0);
    QCOMPARE(u64Size, quint64(qMax(size, 0)));
}

void TestPlayHelper::diskFreeSpaceOfMissingPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("the folder itself") << "";
    QTest::newRow("missing file in existing folder") << "out file.mp4";
    QTest::newRow("missing nested folders") << QString::fromUtf8("new/录像/deeper/out.mp4");
    QTest::newRow("trailing separator") << "new folder/";
}

void TestPlayHelper::diskFreeSpaceOfMissingPath()
{
    QFETCH(QString, relative);
    const QString strPath = m_dir.path() + QLatin1Char('/') + relative;
    quint64 u64Free = 0;
    QVERIFY(CPlayHelper::GetDiskFreeSpaceW(strPath, u64Free));
    const quint64 u64Expected = quint64(QStorageInfo(m_dir.path()).bytesAvailable());
    QVERIFY(u64Free > 0);
    // Other processes write meanwhile; the same disk gives nearly the same figure.
    const quint64 u64Diff = u64Free > u64Expected ? u64Free - u64Expected : u64Expected - u64Free;
    QVERIFY2(u64Diff < 256ull * 1024 * 1024, qPrintable(QString::number(u64Diff)));
    QVERIFY(!QFileInfo::exists(strPath) || relative.isEmpty());
}

void TestPlayHelper::linkFolderAndFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("without trailing separator") << "/opt/ostrana"
                                                << "PlayerConfig.xml"
                                                << "/opt/ostrana/PlayerConfig.xml";
    QTest::newRow("with trailing separator") << "/opt/ostrana/Screenshot/"
                                             << "picture.jpeg"
                                             << "/opt/ostrana/Screenshot/picture.jpeg";
    QTest::newRow("root") << "/"
                          << "x.mp4"
                          << "/x.mp4";
    QTest::newRow("name with leading separator") << "/opt/"
                                                 << "/x.mp4"
                                                 << "/opt/x.mp4";
    QTest::newRow("empty folder") << ""
                                  << "GlobalConfig.xml"
                                  << "GlobalConfig.xml";
    QTest::newRow("blanks, quotes, non-ASCII")
        << QString::fromUtf8("/data/录像 \"a\"") << "  b c.mp4" << QString::fromUtf8("/data/录像 \"a\"/  b c.mp4");
    QTest::newRow("relative folder") << "rel"
                                     << "x"
                                     << "rel/x";
}

void TestPlayHelper::linkFolderAndFileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(CPlayHelper::LinkFolderAndFileName(folder, name), expected);
}

void TestPlayHelper::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/data/rec/gate_0001.mp4"
                           << "/data/rec"
                           << "gate_0001.mp4";
    QTest::newRow("blanks") << "/data/my rec/gate  01.mp4"
                            << "/data/my rec"
                            << "gate  01.mp4";
    QTest::newRow("quotes") << "/data/\"q\"/it's \"x\".mp4"
                            << "/data/\"q\""
                            << "it's \"x\".mp4";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/数据/录像/门口.mp4") << QString::fromUtf8("/数据/录像")
                               << QString::fromUtf8("门口.mp4");
    QTest::newRow("leading blanks") << "  /lead/ x.mp4"
                                    << "  /lead"
                                    << " x.mp4";
    QTest::newRow("file in root") << "/x.mp4"
                                  << "/"
                                  << "x.mp4";
    QTest::newRow("bare name") << "x.mp4"
                               << ""
                               << "x.mp4";
    QTest::newRow("trailing separator") << "/data/dir/"
                                        << "/data/dir"
                                        << "";
    QTest::newRow("stream URL") << "rtsp://10.0.0.5:554/live/ch1"
                                << "rtsp://10.0.0.5:554/live"
                                << "ch1";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestPlayHelper::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(CPlayHelper::GetFolderFromPath(path), folder);
    QCOMPARE(CPlayHelper::GetFileNameFormPath(path), name);
    if (!folder.isEmpty() && !name.isEmpty()) {
        QCOMPARE(CPlayHelper::LinkFolderAndFileName(folder, name), path);
    }
}

// ---- Text

void TestPlayHelper::displayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("passwordStart"); // -1: no password to seal
    QTest::addColumn<int>("passwordLength");
    QTest::newRow("user and password") << "rtsp://admin:S3cretPw@10.0.0.1:554/live"
                                       << "rtsp://***@10.0.0.1:554/live" << 13 << 8;
    QTest::newRow("'@' and ':' in the password") << "rtsp://u:p@s:s@host/x"
                                                 << "rtsp://***@host/x" << 9 << 5;
    QTest::newRow("user only") << "rtsp://viewer@host/x"
                               << "rtsp://***@host/x" << -1 << 0;
    QTest::newRow("empty password") << "rtsp://viewer:@host/x"
                                    << "rtsp://***@host/x" << -1 << 0;
    QTest::newRow("'@' in the path only") << "rtsp://host/a@b:c"
                                          << "rtsp://host/a@b:c" << -1 << 0;
    QTest::newRow("local path with '@' and ':'") << "/rec/u:p@cam.mp4"
                                                 << "/rec/u:p@cam.mp4" << -1 << 0;
    QTest::newRow("local path with \"://\"") << "/rec/x://u:p@cam.mp4"
                                             << "/rec/x://u:p@cam.mp4" << -1 << 0;
    QTest::newRow("file name bytes") << QString("/rec/a") + QChar(0xDCFF) + "b.mp4"
                                     << QString("/rec/a") + QChar(0xFFFD) + "b.mp4" << -1 << 0;
    QTest::newRow("empty") << ""
                           << "" << -1 << 0;
}

void TestPlayHelper::displayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, passwordStart);
    QFETCH(int, passwordLength);
    QCOMPARE(CPlayHelper::DisplayText(text), shown);
    int nStart = -1, nLength = 0;
    QCOMPARE(CPlayHelper::FindUrlPassword(text, &nStart, &nLength), passwordStart >= 0);
    if (passwordStart >= 0) {
        QCOMPARE(nStart, passwordStart);
        QCOMPARE(nLength, passwordLength);
    }
}

void TestPlayHelper::fileNameBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what a valid name reads as; empty: not all text
    QTest::newRow("ASCII") << QByteArray("/a/b.mp4") << "/a/b.mp4";
    QTest::newRow("UTF-8") << QByteArray("/a/\xe4\xb8\xad\xf0\x9f\x8e\xa5.mp4")
                           << QString::fromUtf8("/a/\xe4\xb8\xad\xf0\x9f\x8e\xa5.mp4");
    QTest::newRow("Latin-1 byte") << QByteArray("/a/caf\xe9.mp4") << "";
    QTest::newRow("lone continuation, 0xFF") << QByteArray("/a/\x80\xff.mp4") << "";
    QTest::newRow("cut sequence at the end") << QByteArray("/a/b\xe4\xb8") << "";
    QTest::newRow("overlong and surrogate forms") << QByteArray("/\xc0\xaf\xed\xa0\x80") << "";
}

// Under a UTF-8 locale every name the system gives comes back as the same bytes.
void TestPlayHelper::fileNameBytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    if (QTextCodec::codecForLocale()->mibEnum() != 106
        && QTextCodec::codecForLocale()->name() != "x-ostrana-utf-8-file-names")
        QSKIP("the locale is not UTF-8");
    CPlayHelper::InstallFileNameCodec();
    CPlayHelper::InstallFileNameCodec();
    const QString strName = QFile::decodeName(bytes);
    QCOMPARE(QFile::encodeName(strName), bytes);
    if (!text.isEmpty())
        QCOMPARE(strName, text);
    // Decoded in pieces, as a stream reader does, it reads the same (a sequence cut at the end of
    // a piece waits for the next one).
    const QByteArray followed = bytes + "/x";
    QTextDecoder decoder(QTextCodec::codecForLocale());
    QString strPieces;
    for (char c : followed)
        strPieces += decoder.toUnicode(&c, 1);
    QCOMPARE(strPieces, QFile::decodeName(followed));
    QCOMPARE(QFile::encodeName(strPieces), followed);
}

void TestPlayHelper::localFileUrls_data()
{
    QTest::addColumn<QString>("url");      // as a file manager hands it over
    QTest::addColumn<QByteArray>("bytes"); // the file name's bytes; empty: not a local file
    QTest::newRow("plain") << "file:///rec/a.mp4" << QByteArray("/rec/a.mp4");
    QTest::newRow("blank, '#', '%', '?'") << "file:///rec/a%20b%23c%25d%3F.mp4" << QByteArray("/rec/a b#c%d?.mp4");
    QTest::newRow("UTF-8") << "file:///rec/%E4%B8%AD.mp4" << QByteArray("/rec/\xe4\xb8\xad.mp4");
    QTest::newRow("bytes that are no UTF-8") << "file:///rec/caf%E9-%FF.mp4" << QByteArray("/rec/caf\xe9-\xff.mp4");
    QTest::newRow("a stream") << "rtsp://127.0.0.1/live" << QByteArray();
}

// Drag and drop carries names as URLs; a name's bytes survive the way in and out.
void TestPlayHelper::localFileUrls()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, bytes);
    CPlayHelper::InstallFileNameCodec();
    const QString strPath = CPlayHelper::LocalPathFromUrl(QUrl::fromEncoded(url.toLatin1()));
    QCOMPARE(QFile::encodeName(strPath), bytes);
    if (bytes.isEmpty())
        return;
    const QUrl out = CPlayHelper::UrlFromLocalPath(strPath);
    QVERIFY(out.isLocalFile());
    QCOMPARE(CPlayHelper::LocalPathFromUrl(out), strPath);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        QCOMPARE(out.toLocalFile(), QString::fromUtf8(bytes)); // what other programs read from it
}

void TestPlayHelper::unicodeToAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    // The size counts the terminator.
    QTest::newRow("exact fit") << "abcd" << 5 << true;
    QTest::newRow("one byte too long") << "abcd" << 4 << false;
    QTest::newRow("roomy") << "/data/a b.mp4" << 1040 << true;
    QTest::newRow("empty text") << "" << 1 << true;
    QTest::newRow("no room at all") << "" << 0 << false;
    QTest::newRow("Chinese exact fit") << QString::fromUtf8("录像.mp4") << 11 << true; // 3 + 3 + 4 bytes + 0
    QTest::newRow("Chinese one byte short") << QString::fromUtf8("录像.mp4") << 10 << false;
    QTest::newRow("Chinese never split") << QString::fromUtf8("录像") << 6 << false;
    QTest::newRow("path fills 1040") << QString(1039, QLatin1Char('p')) << 1040 << true;
    QTest::newRow("path one over 1040") << QString(1040, QLatin1Char('p')) << 1040 << false;
}

void TestPlayHelper::unicodeToAscii()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(bool, fits);
    QByteArray baBuffer(qMax(size, 1) + 8, '#');
    QCOMPARE(CPlayHelper::UnicodeToAscii(text.utf16(), baBuffer.data(), size), fits);
    const QByteArray baExpected = QFile::encodeName(text);
    if (fits) {
        QCOMPARE(QByteArray(baBuffer.constData()), baExpected);
        // What our libraries get back is the same path.
        QCOMPARE(QFile::decodeName(baBuffer.constData()), text);
    } else if (size > 0) {
        QCOMPARE(baBuffer.at(0), '\0');
    }
    // Nothing is written past the given size.
    for (int i = qMax(size, 0); i < baBuffer.size(); ++i) {
        QCOMPARE(baBuffer.at(i), '#');
    }
}

void TestPlayHelper::asciiToUnicode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("exact fit") << QByteArray("abcd") << 5 << true;
    QTest::newRow("one unit too long") << QByteArray("abcd") << 4 << false;
    QTest::newRow("Chinese in UTF-16 units") << QByteArray("\xe5\xbd\x95\xe5\x83\x8f") << 3 << true;
    QTest::newRow("Chinese one unit short") << QByteArray("\xe5\xbd\x95\xe5\x83\x8f") << 2 << false;
}

void TestPlayHelper::asciiToUnicode()
{
    QFETCH(QByteArray, text);
    QFETCH(int, size);
    QFETCH(bool, fits);
    QVector<ushort> vecBuffer(size + 4, 0xFFFF);
    QCOMPARE(CPlayHelper::AsciiToUnicode(text.constData(), vecBuffer.data(), size), fits);
    if (fits) {
        QCOMPARE(QString::fromUtf16(vecBuffer.constData()), QFile::decodeName(text));
    } else {
        QCOMPARE(vecBuffer.at(0), ushort(0));
    }
    for (int i = size; i < vecBuffer.size(); ++i) {
        QCOMPARE(vecBuffer.at(i), ushort(0xFFFF));
    }
}

void TestPlayHelper::decryptKeyBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    QTest::newRow("short key zero-padded") << "abc" << QByteArray("abc").leftJustified(16, '\0') << true;
    QTest::newRow("empty key") << "" << QByteArray(16, '\0') << true;
    QTest::newRow("16 characters, no terminator") << "0123456789abcdef" << QByteArray("0123456789abcdef") << true;
    QTest::newRow("17 characters cut") << "0123456789abcdefg" << QByteArray("0123456789abcdef") << false;
    QTest::newRow("Chinese in GB18030") << QString::fromUtf8("密钥")
                                        << QByteArray("\xc3\xdc\xd4\xbf").leftJustified(16, '\0') << true;
}

void TestPlayHelper::decryptKeyBytes()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    unsigned char abyKey[20];
    std::memset(abyKey, 0xAA, sizeof(abyKey));
    QCOMPARE(CPlayHelper::DecryptKeyToBytes(key, abyKey), whole);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(abyKey), 16), bytes);
    QCOMPARE(abyKey[16], (unsigned char)0xAA);
    QVERIFY(!CPlayHelper::DecryptKeyToBytes(key, nullptr));
}

void TestPlayHelper::elidedLabelText()
{
    QLabel label;
    label.resize(80, 20);
    const QString strLong = QString::fromUtf8("a rather long recording name 录像 that cannot fit.mp4");
    QVERIFY(CPlayHelper::SetTextLabelElidedText(&label, strLong));
    QVERIFY(label.text() != strLong);
    QVERIFY(label.text().endsWith(QChar(0x2026)));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 80);

    QVERIFY(CPlayHelper::SetTextLabelElidedText(&label, QStringLiteral("ok")));
    QCOMPARE(label.text(), QStringLiteral("ok"));
    QVERIFY(!CPlayHelper::SetTextLabelElidedText(nullptr, strLong));
}

void TestPlayHelper::browseDirectory()
{
    const QString strStart = m_dir.filePath(QString::fromUtf8("start  录像"));
    const QString strChosen = m_dir.filePath(QString::fromUtf8(" chosen \"dir\""));
    QVERIFY(QDir().mkpath(strStart));
    QVERIFY(QDir().mkpath(strChosen));
    QString strSeenTitle;
    QString strSeenStart;
    bool bAccept = false;
    // Answers the picker once it is up: notes what it shows, then picks or cancels.
    auto answer = [&] {
        QFileDialog* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (pDialog == nullptr) {
            return false;
        }
        strSeenTitle = pDialog->windowTitle();
        strSeenStart = pDialog->directory().absolutePath();
        if (bAccept) {
            pDialog->setDirectory(strChosen);
            static_cast<QDialog*>(pDialog)->accept();
        } else {
            pDialog->reject();
        }
        return true;
    };
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (answer())
            timer.stop();
    });

    timer.start();
    QCOMPARE(CPlayHelper::BrowseDirectory(nullptr, QStringLiteral("Open Folder"), strStart), QString());
    QCOMPARE(strSeenTitle, QStringLiteral("Open Folder"));
    QCOMPARE(strSeenStart, strStart);

    bAccept = true;
    timer.start();
    QCOMPARE(CPlayHelper::BrowseDirectory(nullptr, QStringLiteral("Open Folder"), strStart), strChosen);
}

// ---- Time

void TestPlayHelper::isOneTimeEarly_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("a");
    QTest::addColumn<VIDR_SYSTEM_TIME>("b");
    QTest::addColumn<bool>("early");
    QTest::newRow("one second earlier") << T(2024, 5, 1, 10, 0, 0) << T(2024, 5, 1, 10, 0, 1) << true;
    QTest::newRow("one second later") << T(2024, 5, 1, 10, 0, 1) << T(2024, 5, 1, 10, 0, 0) << false;
    QTest::newRow("equal is not earlier") << T(2024, 5, 1, 10, 0, 0) << T(2024, 5, 1, 10, 0, 0) << false;
    QTest::newRow("milliseconds not compared") << T(2024, 5, 1, 10, 0, 0, 0) << T(2024, 5, 1, 10, 0, 0, 999) << false;
    QTest::newRow("milliseconds not compared, reversed")
        << T(2024, 5, 1, 10, 0, 0, 999) << T(2024, 5, 1, 10, 0, 0, 0) << false;
    QTest::newRow("year outranks month") << T(2023, 12, 31, 23, 59, 59) << T(2024, 1, 1) << true;
    QTest::newRow("month outranks day") << T(2024, 2, 29) << T(2024, 3, 1) << true;
    QTest::newRow("day outranks hour") << T(2024, 3, 1, 0) << T(2024, 2, 29, 23) << false;
}

void TestPlayHelper::isOneTimeEarly()
{
    QFETCH(VIDR_SYSTEM_TIME, a);
    QFETCH(VIDR_SYSTEM_TIME, b);
    QFETCH(bool, early);
    QCOMPARE(CPlayHelper::IsOneTimeEarly(&a, &b), early);
    QCOMPARE(CPlayHelper::IsOneTimeEarly(a, b), early);
    QVERIFY(!CPlayHelper::IsOneTimeEarly(nullptr, &b));
}

void TestPlayHelper::isSystemTimeValid_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ordinary") << T(2024, 5, 1, 10, 0, 0) << true;
    QTest::newRow("leap day 2024") << T(2024, 2, 29) << true;
    QTest::newRow("leap day 2000") << T(2000, 2, 29) << true;
    QTest::newRow("no leap day 2023") << T(2023, 2, 29) << false;
    QTest::newRow("no leap day 2100") << T(2100, 2, 29) << false;
    QTest::newRow("April 31") << T(2024, 4, 31) << false;
    QTest::newRow("last moment of a year") << T(2023, 12, 31, 23, 59, 59, 999) << true;
    QTest::newRow("first day of 1970") << T(1970, 1, 1) << true;
    QTest::newRow("before 1970") << T(1969, 12, 31, 23, 59, 59) << false;
    QTest::newRow("all zero") << T(0, 0, 0) << false;
    QTest::newRow("month 13") << T(2024, 13, 1) << false;
    QTest::newRow("month 0") << T(2024, 0, 1) << false;
    QTest::newRow("day 0") << T(2024, 1, 0) << false;
    QTest::newRow("hour 24") << T(2024, 1, 1, 24) << false;
    QTest::newRow("minute 60") << T(2024, 1, 1, 0, 60) << false;
    QTest::newRow("second 60") << T(2024, 1, 1, 0, 0, 60) << false;
    QTest::newRow("millisecond 1000") << T(2024, 1, 1, 0, 0, 0, 1000) << false;
    QTest::newRow("negative second") << T(2024, 1, 1, 0, 0, -1) << false;
}

void TestPlayHelper::isSystemTimeValid()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(bool, valid);
    QCOMPARE(CPlayHelper::IsSystemTimeValid(&time), valid);
    QCOMPARE(CPlayHelper::IsSystemTimeValid(time), valid);
}

void TestPlayHelper::addGlobalTime_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<VIDR_SYSTEM_TIME>("expected");
    const int Y = CPlayHelper::TIME_GRADE_YEAR, MO = CPlayHelper::TIME_GRADE_MONTH, D = CPlayHelper::TIME_GRADE_DAY;
    const int H = CPlayHelper::TIME_GRADE_HOUR, MI = CPlayHelper::TIME_GRADE_MINUTE, S = CPlayHelper::TIME_GRADE_SECOND;
    const int MS = CPlayHelper::TIME_GRADE_MILLISECOND;
    QTest::newRow("minute is grade 4") << T(2024, 5, 1, 10, 0) << 4 << 1 << true << T(2024, 5, 1, 10, 1);
    QTest::newRow("minute into next month")
        << T(2024, 1, 31, 23, 59, 0, 500) << MI << 1 << true << T(2024, 2, 1, 0, 0, 0, 500);
    QTest::newRow("minute into leap day") << T(2024, 2, 28, 23, 59) << MI << 1 << true << T(2024, 2, 29, 0, 0);
    QTest::newRow("minute past leap day") << T(2024, 2, 29, 23, 59) << MI << 1 << true << T(2024, 3, 1, 0, 0);
    QTest::newRow("minute, no leap day 2023") << T(2023, 2, 28, 23, 59) << MI << 1 << true << T(2023, 3, 1, 0, 0);
    QTest::newRow("minute, no leap day 2100") << T(2100, 2, 28, 23, 59) << MI << 1 << true << T(2100, 3, 1, 0, 0);
    QTest::newRow("second into new year") << T(2023, 12, 31, 23, 59, 59) << S << 1 << true << T(2024, 1, 1);
    QTest::newRow("millisecond into new year") << T(2023, 12, 31, 23, 59, 59, 999) << MS << 1 << true << T(2024, 1, 1);
    QTest::newRow("minute back over leap day")
        << T(2024, 3, 1, 0, 0, 30) << MI << -1 << true << T(2024, 2, 29, 23, 59, 30);
    QTest::newRow("hour back over new year") << T(2024, 1, 1, 0, 15) << H << -1 << true << T(2023, 12, 31, 23, 15);
    QTest::newRow("a day of minutes") << T(2024, 2, 28, 0, 0) << MI << 1440 << true << T(2024, 2, 29, 0, 0);
    QTest::newRow("day over year end") << T(2024, 12, 31, 8) << D << 1 << true << T(2025, 1, 1, 8);
    QTest::newRow("month from Jan 31 in leap year") << T(2024, 1, 31, 12) << MO << 1 << true << T(2024, 2, 29, 12);
    QTest::newRow("month from Jan 31") << T(2023, 1, 31) << MO << 1 << true << T(2023, 2, 28);
    QTest::newRow("month over year end") << T(2023, 12, 15) << MO << 1 << true << T(2024, 1, 15);
    QTest::newRow("year from leap day") << T(2024, 2, 29) << Y << 1 << true << T(2025, 2, 28);
    QTest::newRow("unknown grade") << T(2024, 5, 1) << 7 << 1 << false << T(2024, 5, 1);
    QTest::newRow("negative grade") << T(2024, 5, 1) << -1 << 1 << false << T(2024, 5, 1);
    QTest::newRow("invalid time") << T(2023, 2, 29) << MI << 1 << false << T(2023, 2, 29);
    QTest::newRow("past year 9999") << T(9999, 12, 31, 23, 59, 59) << S << 1 << false << T(9999, 12, 31, 23, 59, 59);
    QTest::newRow("before 1970") << T(1970, 1, 1) << MS << -1 << false << T(1970, 1, 1);
}

void TestPlayHelper::addGlobalTime()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(int, grade);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(VIDR_SYSTEM_TIME, expected);
    QCOMPARE(CPlayHelper::AddGlobalTime(&time, grade, count), ok);
    QCOMPARE(Text(time), Text(expected));
}

void TestPlayHelper::timeSpans_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("a");
    QTest::addColumn<VIDR_SYSTEM_TIME>("b");
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<int>("days");
    QTest::newRow("same day") << T(2024, 5, 1, 10) << T(2024, 5, 1, 11) << quint64(3600) << 0;
    QTest::newRow("next day, less than 24 h") << T(2024, 5, 1, 10) << T(2024, 5, 2, 9) << quint64(23 * 3600) << 1;
    QTest::newRow("sync span of two days") << T(2024, 5, 1) << T(2024, 5, 2, 23, 59, 59) << quint64(2 * 86400 - 1) << 1;
    QTest::newRow("over leap day") << T(2024, 2, 28) << T(2024, 3, 1) << quint64(2 * 86400) << 2;
    QTest::newRow("no leap day") << T(2023, 2, 28) << T(2023, 3, 1) << quint64(86400) << 1;
    QTest::newRow("over year end") << T(2023, 12, 31, 23, 59, 59) << T(2024, 1, 1, 0, 0, 1) << quint64(2) << 1;
    QTest::newRow("leap year long") << T(2024, 1, 1) << T(2025, 1, 1) << quint64(366ull * 86400) << 366;
    QTest::newRow("milliseconds ignored")
        << T(2024, 5, 1, 10, 0, 0, 999) << T(2024, 5, 1, 10, 0, 1, 0) << quint64(1) << 0;
    QTest::newRow("reversed") << T(2024, 5, 2) << T(2024, 5, 1) << quint64(0) << 0;
    QTest::newRow("invalid end") << T(2024, 5, 1) << T(2024, 5, 32) << quint64(0) << 0;
}

void TestPlayHelper::timeSpans()
{
    QFETCH(VIDR_SYSTEM_TIME, a);
    QFETCH(VIDR_SYSTEM_TIME, b);
    QFETCH(quint64, seconds);
    QFETCH(int, days);
    QCOMPARE(CPlayHelper::GetTimeSpan_Second(&a, &b), seconds);
    QCOMPARE(CPlayHelper::GetTimeSpan_Second(a, b), seconds);
    QCOMPARE(CPlayHelper::GetTimeSpan_Day(&a, &b), days);
}

void TestPlayHelper::globalTimeStamp_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<quint64>("stamp");
    QTest::newRow("epoch") << T(1970, 1, 1) << quint64(0);
    QTest::newRow("one day and a millisecond") << T(1970, 1, 2, 0, 0, 0, 1) << quint64(86400001);
    QTest::newRow("known instant") << T(2024, 5, 1, 10, 0, 0) << quint64(1714557600000ull);
    QTest::newRow("leap day") << T(2024, 2, 29, 12, 30, 15, 250) << quint64(1709209815250ull);
    QTest::newRow("invalid gives 0") << T(2023, 2, 29) << quint64(0);
}

void TestPlayHelper::globalTimeStamp()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(quint64, stamp);
    QCOMPARE(CPlayHelper::GetGlobalTimeStamp(&time), stamp);
    QCOMPARE(CPlayHelper::GetGlobalTimeStamp(time), stamp);
}

void TestPlayHelper::precentEnds_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<double>("fraction");
    QTest::newRow("start gives 0") << T(2024, 2, 28, 22, 0, 0, 1) << 0.0;
    QTest::newRow("end with ms 999 gives 1") << T(2024, 2, 29, 2, 0, 0, 999) << 1.0;
    QTest::newRow("half way over midnight") << T(2024, 2, 29, 0, 0, 0, 500) << 0.5;
}

void TestPlayHelper::precentEnds()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(double, fraction);
    const VIDR_SYSTEM_TIME stStart = T(2024, 2, 28, 22, 0, 0, 1);
    const VIDR_SYSTEM_TIME stEnd = T(2024, 2, 29, 2, 0, 0, 999);
    double dFraction = -1;
    QVERIFY(CPlayHelper::GetPrecentByGlobalTime(&time, dFraction, &stStart, &stEnd));
    QVERIFY2(std::fabs(dFraction - fraction) < 1e-9, qPrintable(QString::number(dFraction, 'g', 17)));
    VIDR_SYSTEM_TIME stBack = T(0, 0, 0);
    QVERIFY(CPlayHelper::GetGlobalTimeByPrecent(fraction, &stBack, &stStart, &stEnd));
    QCOMPARE(Text(stBack), Text(time));
}

void TestPlayHelper::precentRoundTrip()
{
    const VIDR_SYSTEM_TIME stStart = T(2023, 12, 30, 0, 0, 0);
    const VIDR_SYSTEM_TIME stEnd = T(2024, 3, 2, 23, 59, 59, 999);
    // Times -> fraction -> the same times, to the millisecond, across year end and leap day.
    VIDR_SYSTEM_TIME stTime = stStart;
    int nSteps = 0;
    while (!CPlayHelper::IsOneTimeEarly(&stEnd, &stTime) && nSteps < 2000) {
        double dFraction = -1;
        QVERIFY(CPlayHelper::GetPrecentByGlobalTime(stTime, dFraction, stStart, stEnd));
        QVERIFY(dFraction >= 0.0 && dFraction <= 1.0);
        VIDR_SYSTEM_TIME stBack;
        QVERIFY(CPlayHelper::GetGlobalTimeByPrecent(dFraction, stBack, stStart, stEnd));
        QCOMPARE(Text(stBack), Text(stTime));
        QVERIFY(CPlayHelper::AddGlobalTime(&stTime, CPlayHelper::TIME_GRADE_MINUTE, 47));
        QVERIFY(CPlayHelper::AddGlobalTime(&stTime, CPlayHelper::TIME_GRADE_MILLISECOND, 13));
        ++nSteps;
    }
    QVERIFY(nSteps > 1000);
    // Fractions -> times -> fractions within one millisecond of the span.
    const double dSpanMs = double(CPlayHelper::GetGlobalTimeStamp(stEnd) - CPlayHelper::GetGlobalTimeStamp(stStart));
    for (int i = 0; i <= 1000; ++i) {
        const double dFraction = i / 1000.0;
        VIDR_SYSTEM_TIME stTime2;
        QVERIFY(CPlayHelper::GetGlobalTimeByPrecent(dFraction, &stTime2, &stStart, &stEnd));
        double dBack = -1;
        QVERIFY(CPlayHelper::GetPrecentByGlobalTime(&stTime2, dBack, &stStart, &stEnd));
        QVERIFY(std::fabs(dBack - dFraction) <= 1.0 / dSpanMs);
    }
}

void TestPlayHelper::precentOfSyncSpan()
{
    // Recordings of 2024-05-01 10:00 to 11:00 and 2024-05-02 09:00 to 10:00 span two whole days.
    const VIDR_SYSTEM_TIME stSpanStart = T(2024, 5, 1, 0, 0, 0);
    const VIDR_SYSTEM_TIME stSpanEnd = T(2024, 5, 2, 23, 59, 59);
    double dFraction = 0;
    QVERIFY(CPlayHelper::GetPrecentByGlobalTime(T(2024, 5, 1, 10, 0, 0), dFraction, stSpanStart, stSpanEnd));
    QVERIFY(dFraction > 10.0 / 48.0);
    QVERIFY(dFraction < 10.0 / 48.0 + 1e-4);
}

void TestPlayHelper::precentRejects()
{
    const VIDR_SYSTEM_TIME stStart = T(2024, 5, 1, 10, 0, 0, 0);
    const VIDR_SYSTEM_TIME stEnd = T(2024, 5, 1, 11, 0, 0, 999);
    double dFraction = 0.25;
    VIDR_SYSTEM_TIME stTime = T(2024, 5, 1, 10, 30);
    const QString strBefore = Text(stTime);

    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(T(2024, 5, 1, 9, 59, 59, 999), dFraction, stStart, stEnd));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(T(2024, 5, 1, 11, 0, 1, 0), dFraction, stStart, stEnd));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(T(2024, 5, 1, 10, 30), dFraction, stEnd, stStart));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(T(2023, 2, 29), dFraction, stStart, stEnd));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(nullptr, dFraction, &stStart, &stEnd));
    QCOMPARE(dFraction, 0.25);

    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(-0.001, &stTime, &stStart, &stEnd));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(1.001, &stTime, &stStart, &stEnd));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(std::numeric_limits<double>::quiet_NaN(), &stTime, &stStart, &stEnd));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(0.5, &stTime, &stEnd, &stStart));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(0.5, nullptr, &stStart, &stEnd));
    QCOMPARE(Text(stTime), strBefore);

    // A range of one instant: its only time lies at 0.
    QVERIFY(CPlayHelper::GetPrecentByGlobalTime(stStart, dFraction, stStart, stStart));
    QCOMPARE(dFraction, 0.0);
    QVERIFY(CPlayHelper::GetGlobalTimeByPrecent(1.0, stTime, stStart, stStart));
    QCOMPARE(Text(stTime), Text(stStart));
}
