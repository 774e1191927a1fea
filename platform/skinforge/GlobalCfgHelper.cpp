/*
 * Reads and writes GlobalConfig.xml with TinyXML: a GlobalConfig root holding a Language number
 * and an optional DecodedFrameBudgetMB. ReadConfigFile rejects the whole file when the language is
 * missing or unknown, but only drops a budget it cannot use. WriteConfigFile writes the budget
 * only when it is positive and replaces the file through QSaveFile. ReadLanguageOrSystem reads the
 * file in ConfigFolder and falls back to a language derived from the system id.
 */
#include "GlobalCfgHelper.h"
#include "SkinforgeLog.h"

#include "CPlayHelper.h"
#include "ConfigLocation.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <tinyxml.h>

namespace {

const char* const ROOT_ELEMENT = "GlobalConfig";
const char* const LANGUAGE_ELEMENT = "Language";
const char* const BUDGET_ELEMENT = "DecodedFrameBudgetMB";
// Checked before readAll, so an oversized file is never loaded into memory.
const qint64 MAX_FILE_SIZE = 64 * 1024; // the real file is under 100 bytes

} // namespace

bool GlobalCfgHelper::ReadConfigFile(const QString& strPath, AllGlobalConfig* pConfig)
{
    if (pConfig == nullptr || strPath.isEmpty()) {
        return false;
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (file.size() > MAX_FILE_SIZE) {
        qCWarning(lcSkinforge) << "GlobalCfgHelper::ReadConfigFile() file too large" << strPath;
        return false;
    }
    const QByteArray baText = file.readAll();
    TiXmlDocument document;
    // The text is parsed as UTF-8 whatever encoding the declaration names.
    document.Parse(baText.constData(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        qCWarning(lcSkinforge) << "GlobalCfgHelper::ReadConfigFile() parse Fail" << strPath << document.ErrorDesc();
        return false;
    }
    const TiXmlElement* pRoot = document.RootElement();
    if (pRoot == nullptr || pRoot->ValueStr() != ROOT_ELEMENT) {
        return false;
    }
    const TiXmlElement* pLanguage = pRoot->FirstChildElement(LANGUAGE_ELEMENT);
    if (pLanguage == nullptr || pLanguage->GetText() == nullptr) {
        return false;
    }
    bool bNumber = false;
    // Trimming accepts whitespace around the number, so " 1 \n" reads as 1; text with other
    // characters, such as "1a", fails toInt and the whole read fails.
    const int nLanguage = QByteArray(pLanguage->GetText()).trimmed().toInt(&bNumber);
    if (!bNumber || (nLanguage != LANGUAGE_TYPE_CHS && nLanguage != LANGUAGE_TYPE_EN)) {
        return false;
    }
    // 0 means no budget. It stays 0 when the element is missing, not a number, or outside
    // kMinDecodedFrameBudgetMb..kMaxDecodedFrameBudgetMb.
    int nBudgetMb = 0;
    const TiXmlElement* pBudget = pRoot->FirstChildElement(BUDGET_ELEMENT);
    if (pBudget != nullptr && pBudget->GetText() != nullptr) {
        const int n = QByteArray(pBudget->GetText()).trimmed().toInt(&bNumber);
        if (bNumber && n >= kMinDecodedFrameBudgetMb && n <= kMaxDecodedFrameBudgetMb)
            nBudgetMb = n;
        else
            qCWarning(lcSkinforge) << "GlobalCfgHelper::ReadConfigFile() unusable" << BUDGET_ELEMENT
                                   << pBudget->GetText();
    }
    // pConfig is written only after every check has passed, so a failed read leaves the caller's
    // values untouched.
    pConfig->nLanguage = nLanguage;
    pConfig->nDecodedFrameBudgetMb = nBudgetMb;
    return true;
}

bool GlobalCfgHelper::WriteConfigFile(const QString& strPath, AllGlobalConfig* pConfig)
{
    if (pConfig == nullptr || strPath.isEmpty()) {
        return false;
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* pRoot = new TiXmlElement(ROOT_ELEMENT);
    document.LinkEndChild(pRoot);
    TiXmlElement* pLanguage = new TiXmlElement(LANGUAGE_ELEMENT);
    pLanguage->LinkEndChild(new TiXmlText(QByteArray::number(pConfig->nLanguage).constData()));
    pRoot->LinkEndChild(pLanguage);
    // A budget of 0 or below is left out, so it comes back as 0 on the next read.
    if (pConfig->nDecodedFrameBudgetMb > 0) {
        TiXmlElement* pBudget = new TiXmlElement(BUDGET_ELEMENT);
        pBudget->LinkEndChild(new TiXmlText(QByteArray::number(pConfig->nDecodedFrameBudgetMb).constData()));
        pRoot->LinkEndChild(pBudget);
    }

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    document.Accept(&printer);

    // QSaveFile writes to a temporary file and renames it on commit, so readers do not see a
    // half-written file; direct-write fallback gives that up only when no temporary file can be
    // created.
    QSaveFile file(strPath);
    // A file that may be rewritten in a folder that may not take new files is still written.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSkinforge) << "GlobalCfgHelper::WriteConfigFile() open Fail" << strPath << file.errorString();
        return false;
    }
    const QByteArray baText(printer.CStr(), int(printer.Size()));
    // A short write or a failed commit returns false; an uncommitted QSaveFile discards its
    // temporary file when destroyed.
    if (file.write(baText) != baText.size() || !file.commit()) {
        qCWarning(lcSkinforge) << "GlobalCfgHelper::WriteConfigFile() write Fail" << strPath << file.errorString();
        return false;
    }
    return true;
}

int GlobalCfgHelper::ReadLanguageOrSystem(int nSystemLangId)
{
    const QString strPath = CPlayHelper::LinkFolderAndFileName(ConfigFolder(), QStringLiteral("GlobalConfig.xml"));
    AllGlobalConfig config;
    if (ReadConfigFile(strPath, &config))
        return config.nLanguage;
    // Used when the file is missing, unreadable or invalid: system id 2052 gives
    // LANGUAGE_TYPE_CHS, and every other id gives LANGUAGE_TYPE_EN.
    return nSystemLangId == 2052 ? LANGUAGE_TYPE_CHS : LANGUAGE_TYPE_EN;
}
