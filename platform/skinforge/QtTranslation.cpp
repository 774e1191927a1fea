#include "QtTranslation.h"
#include "SkinforgeLog.h"

#include "SkinforgeTypes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QSet>
#include <QThread>
#include <QTranslator>

namespace {

// GUI thread only, like the application's translator list itself.
QTranslator* s_pQtTranslator = nullptr;
int s_nInstalledLanguage = LANGUAGE_TYPE_EN;
QString s_strInstalledFolder;

// The catalogues already reported missing: a program that switches language back and forth says it once.
QSet<QString>& ReportedMissing()
{
    static QSet<QString> s_set;
    return s_set;
}

void RemoveInstalled()
{
    if (s_pQtTranslator == nullptr)
        return;
    QCoreApplication::removeTranslator(s_pQtTranslator);
    delete s_pQtTranslator;
    s_pQtTranslator = nullptr;
    s_nInstalledLanguage = LANGUAGE_TYPE_EN;
    s_strInstalledFolder.clear();
}

} // namespace

bool InstallQtTranslator(int nLanguageType)
{
    return InstallQtTranslatorFrom(nLanguageType, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

bool InstallQtTranslatorFrom(int nLanguageType, const QString& strFolder)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || QThread::currentThread() != pApp->thread()) {
        qCWarning(lcSkinforge)
            << "InstallQtTranslator called without the application or off its thread; Qt's texts unchanged";
        return false;
    }
    const int nType = nLanguageType == LANGUAGE_TYPE_CHS ? LANGUAGE_TYPE_CHS : LANGUAGE_TYPE_EN;
    if (nType == LANGUAGE_TYPE_EN) {
        RemoveInstalled();
        return true;
    }
    // The window's start and every retranslation ask again; a reload would retranslate every widget for nothing.
    if (s_pQtTranslator != nullptr && s_nInstalledLanguage == nType && s_strInstalledFolder == strFolder)
        return true;
    const QString strCatalogue = QStringLiteral("qtbase_zh_CN");
    auto* pTranslator = new QTranslator;
    if (!pTranslator->load(strCatalogue, strFolder)) {
        delete pTranslator;
        // English is what the dialogs fall back to; the old catalogue must not stay in a language not asked for.
        RemoveInstalled();
        const QString strWhere = strFolder + QLatin1Char('/') + strCatalogue;
        if (!ReportedMissing().contains(strWhere)) {
            ReportedMissing().insert(strWhere);
            qCWarning(lcSkinforge).noquote()
                << "Qt's own dialogs stay in English: no catalogue" << strWhere + QStringLiteral(".qm");
        }
        return false;
    }
    RemoveInstalled();
    // Installing sends LanguageChange to every widget, so open dialogs and built buttons follow.
    QCoreApplication::installTranslator(pTranslator);
    s_pQtTranslator = pTranslator;
    s_nInstalledLanguage = nType;
    s_strInstalledFolder = strFolder;
    return true;
}

int InstalledQtTranslatorLanguage()
{
    return s_nInstalledLanguage;
}
