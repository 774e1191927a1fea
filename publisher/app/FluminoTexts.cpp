/*
 * Window texts and fonts, both taken from the loaded language.
 */
#include "FluminoTexts.h"

#include "CLanguageParser.h"

QString FluminoText(const char* pszKey, const QString& strDefault)
{
    return Language::Text(pszKey, strDefault);
}

QFont FluminoFont(int nPointSize)
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    // No parser instance gives an empty family, which leaves the choice of family to Qt.
    QFont font(pParser ? pParser->CurrentLanguageTypeStr() : QString(), nPointSize);
    font.setBold(false);
    font.setItalic(false);
    return font;
}
