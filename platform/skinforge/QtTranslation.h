// Qt's own texts (file choosers, standard buttons, the line edits' menus) in the suite's language.
#pragma once

#include <QString>

// Installs Qt's catalogue for the language (ELanguageType) on the application, in place of the one installed
// before: qtbase_zh_CN for 1, none for English. GUI thread, with the application made; call it before the first
// window is built and again whenever the language changes (widgets already built retranslate their Qt texts).
// True when Qt's texts are now in that language. A missing catalogue leaves them English and is logged once.
bool InstallQtTranslator(int nLanguageType);
// The same with the catalogue looked for in strFolder instead of Qt's translations folder (tests).
bool InstallQtTranslatorFrom(int nLanguageType, const QString& strFolder);
// The language of the Qt catalogue installed now (English when none is).
int InstalledQtTranslatorLanguage();
