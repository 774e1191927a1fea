/*
 * Holds one process-wide string table keyed by UTF-8 bytes, read from XML String elements under a
 * Language root. Loading parses the file without the lock and swaps the result in under it.
 * FindString reads through the same lock via the static instance pointer, so a lookup on another
 * thread sees either the whole old table or the whole new one. A failed load leaves an empty table
 * and English, so every lookup falls back to its caller's default.
 */
#include "CLanguageParser.h"
#include "SkinforgeLog.h"

#include "SkinforgeTypes.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Guards the instance pointer and the parser's table: lookups come from library threads
// (on-picture texts) while the GUI thread may switch the language.
QMutex& ParserMutex()
{
    // A function-local static is built on first call, so it exists before any caller can ask for
    // it.
    static QMutex s_mutex;
    return s_mutex;
}

CLanguageParser* s_pInstance = nullptr;

// The first family of the list that is installed; the first one when the font database
// cannot be asked (no GUI application) or none is installed.
QString FirstInstalledFamily(const QStringList& lstCandidates)
{
    // QFontDatabase needs a GUI application, and without one the first candidate is returned
    // unchecked. Installed family names are compared case-insensitively.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        const QStringList lstInstalled = QFontDatabase().families();
        for (const QString& strFamily : lstCandidates) {
            if (lstInstalled.contains(strFamily, Qt::CaseInsensitive)) {
                return strFamily;
            }
        }
    }
    return lstCandidates.first();
}

} // namespace

CLanguageParser* CLanguageParser::GetInstance()
{
    QMutexLocker locker(&ParserMutex());
    // The check runs under the lock, so two threads' first calls create only one parser.
    if (s_pInstance == nullptr) {
        s_pInstance = new CLanguageParser;
    }
    return s_pInstance;
}

void CLanguageParser::DeleteInstance()
{
    QMutexLocker locker(&ParserMutex());
    // FindString reads the pointer under this same lock, so it never reads a deleted table; after
    // this it returns defaults.
    delete s_pInstance;
    s_pInstance = nullptr;
}

QString CLanguageParser::TableResourcePath(int nLanguageType)
{
    return nLanguageType == LANGUAGE_TYPE_CHS ? QStringLiteral(":/LanguageXML/Language_zh_chs.xml")
                                              : QStringLiteral(":/LanguageXML/Language_en.xml");
}

bool CLanguageParser::ReadTable(const QString& strPath, QHash<QByteArray, QString>& hashTable)
{
    // Clearing first makes every failure path leave hashTable empty.
    hashTable.clear();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSkinforge) << "CLanguageParser::ReadTable() open Fail" << strPath << file.errorString();
        return false;
    }
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Language")) {
        qCWarning(lcSkinforge) << "CLanguageParser::ReadTable() no Language root" << strPath;
        return false;
    }
    // Entries collect here and reach hashTable only after the whole file parsed, so a parse error
    // midway leaves it empty rather than half filled.
    QHash<QByteArray, QString> hashRead;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("String")) {
            reader.skipCurrentElement();
            continue;
        }
        const QByteArray baKey = reader.attributes().value(QLatin1String("Key")).toString().toUtf8();
        // Only the String element's own text is kept; its child elements are skipped.
        QString strText = reader.readElementText(QXmlStreamReader::SkipChildElements);
        strText.replace(QLatin1String("\\n"), QLatin1String("\n"));
        // Entries without a Key attribute are dropped, and for a repeated key the later entry
        // wins.
        if (!baKey.isEmpty()) {
            hashRead.insert(baKey, strText);
        }
    }
    // readNextStartElement returns false both at the end of Language and on a parse error, so the
    // error has to be checked after the loop.
    if (reader.hasError()) {
        qCWarning(lcSkinforge) << "CLanguageParser::ReadTable() parse Fail" << strPath << reader.errorString() << "line"
                               << reader.lineNumber();
        return false;
    }
    hashTable.swap(hashRead);
    return true;
}

bool CLanguageParser::LoadStringFile(int nLanguageType)
{
    return LoadStringFileFromPath(nLanguageType, TableResourcePath(nLanguageType));
}

bool CLanguageParser::LoadStringFileFromPath(int nLanguageType, const QString& strPath)
{
    // Any type other than Simplified Chinese is recorded as English.
    const int nType = nLanguageType == LANGUAGE_TYPE_CHS ? LANGUAGE_TYPE_CHS : LANGUAGE_TYPE_EN;
    QHash<QByteArray, QString> hashTable;
    // The file is read before the lock is taken, so lookups on other threads are not held up by
    // parsing.
    const bool bRead = ReadTable(strPath, hashTable);
    QMutexLocker locker(&ParserMutex());
    m_hashStrings.swap(hashTable);
    // On failure the emptied table is still swapped in and English is recorded.
    m_nLanguageType = bRead ? nType : LANGUAGE_TYPE_EN;
    return bRead;
}

int CLanguageParser::CurrentLanguageType() const
{
    QMutexLocker locker(&ParserMutex());
    return m_nLanguageType;
}

QString CLanguageParser::CurrentLanguageTypeStr() const
{
    // CurrentLanguageType takes the lock itself, so the font query runs without it.
    if (CurrentLanguageType() == LANGUAGE_TYPE_CHS) {
        return FirstInstalledFamily({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                     QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    }
    return FirstInstalledFamily(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
}

bool CLanguageParser::FindString(const char* pszKey, QString& strOut, const QString& strDefault)
{
    if (pszKey != nullptr) {
        QMutexLocker locker(&ParserMutex());
        if (s_pInstance != nullptr) {
            // The key is copied up to its terminating zero and matched against the UTF-8 keys
            // ReadTable stored.
            const auto it = s_pInstance->m_hashStrings.constFind(QByteArray(pszKey));
            if (it != s_pInstance->m_hashStrings.constEnd()) {
                strOut = it.value();
                return true;
            }
        }
    }
    strOut = strDefault;
    return false;
}

QString Language::Text(const char* pszKey, const QString& strDefault)
{
    QString strText;
    // The found flag is dropped: strText holds either the table text or strDefault.
    CLanguageParser::FindString(pszKey, strText, strDefault);
    return strText;
}
