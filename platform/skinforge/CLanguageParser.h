// The language table of the running process: one parser shared by the program and every
// library it loads (libOrbiscope shows the table its host loaded).
#pragma once

#include <QHash>
#include <QByteArray>
#include <QString>

class CLanguageParser {
public:
    // The single parser, created on first use; DeleteInstance releases it (a later
    // GetInstance makes a new, empty one).
    static CLanguageParser* GetInstance();
    static void DeleteInstance();

    // Loads the table of the language (ELanguageType): 1 Simplified Chinese, anything else
    // English. A text's two characters backslash and n become a line break. When the table
    // cannot be read the table is emptied, so every lookup shows its (English) default,
    // the current language becomes English and the result is false.
    bool LoadStringFile(int nLanguageType);
    // The same from a table file of the language at strPath (tests, tools).
    bool LoadStringFileFromPath(int nLanguageType, const QString& strPath);
    // The language whose table is loaded (English before any load).
    int CurrentLanguageType() const;
    // An installed font family that suits the current language.
    QString CurrentLanguageTypeStr() const;

    // strOut = the loaded table's text for the key, else strDefault (no parser, no table,
    // a missing key or a null key). True when the table had the key. Thread-safe.
    static bool FindString(const char* pszKey, QString& strOut, const QString& strDefault);

    // The resource that holds a language's table.
    static QString TableResourcePath(int nLanguageType);
    // Reads a table file; false (and an empty table) when it is missing or not a table.
    static bool ReadTable(const QString& strPath, QHash<QByteArray, QString>& hashTable);

private:
    CLanguageParser() = default;
    ~CLanguageParser() = default;
    CLanguageParser(const CLanguageParser&) = delete;
    CLanguageParser& operator=(const CLanguageParser&) = delete;

    // Guarded by the parser's lock (see the .cpp).
    QHash<QByteArray, QString> m_hashStrings;
    int m_nLanguageType = 2;
};

namespace Language {
// The loaded table's text for the key, else strDefault: the one lookup every window uses, so a
// missing table, a missing key and a null key read the same everywhere. A default written as a
// literal is UTF-8. Thread-safe.
QString Text(const char* pszKey, const QString& strDefault);
} // namespace Language
