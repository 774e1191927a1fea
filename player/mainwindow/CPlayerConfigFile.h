// Reader and writer of "PlayerConfig.xml".
// The file declares UTF-8 but its texts are GB18030 bytes; it is read byte by byte (TinyXML's legacy
// encoding) with whitespace kept, so paths come back exactly as written. Reading is lenient: unknown
// elements are skipped, numbers are read the way C atoi reads them, anything missing keeps its value.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "PlayerConfig.h"

class TiXmlElement;

class CPlayerConfigFile {
public:
    CPlayerConfigFile();
    ~CPlayerConfigFile();

    // Fills pConfig from the file. False for an empty path, a null record, a file that cannot be
    // loaded or parsed, or one without a root element; the record then keeps what it held.
    bool ReadConfig(const QString& strPath, PlayerConfig* pConfig);

    // Replaces the file with the whole record. Keys are sealed for the current user first.
    // The new file is complete before it takes the old one's place.
    bool WriteConfig(const QString& strPath, const PlayerConfig* pConfig);

    // Removes the private copies WriteConfig left beside strPath when it was killed before the rename
    // ("<name>.XXXXXX", not a lower-case word), those last written more than kStaleCopySecs before tNow: a younger one
    // may be another running player's save in progress. Returns how many were removed.
    static int RemoveStaleCopies(const QString& strPath, const QDateTime& tNow);
    static constexpr int kStaleCopySecs = 60;

    bool ReadPlayerSetting(TiXmlElement* pElement, PlayerConfig* pConfig);
    bool WritePlayerSetting(TiXmlElement* pElement, const PlayerConfig* pConfig);
    bool ReadPlaylistFiles(TiXmlElement* pElement, QList<PlaylistFileItem>* pList);
    bool WritePlaylistFiles(TiXmlElement* pElement, const QList<PlaylistFileItem>* pList);

    // A new element named strName holding strText (no text child when strText is empty), or null for an
    // empty name or a failed allocation. The caller links it into its parent, which then owns it.
    TiXmlElement* AddTextElement(const QString& strName, const QString& strText);
    // The same for a file path or URL; a path with bytes that are no text keeps its bytes.
    TiXmlElement* AddPathElement(const QString& strName, const QString& strPath);
    // The same with the decimal text of nValue.
    TiXmlElement* AddIntElement(const QString& strName, int nValue);
};
