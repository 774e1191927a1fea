// Texts and fonts of Flumino's windows in the loaded language.
#pragma once

#include <QFont>
#include <QString>

// The language table's text for the key, else the default.
QString FluminoText(const char* pszKey, const QString& strDefault);
// The family the loaded language is shown in, at nPointSize, normal weight, not italic.
QFont FluminoFont(int nPointSize);
