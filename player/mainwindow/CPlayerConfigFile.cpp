/*
 * Reads and writes the player's XML configuration with TinyXML. The file holds a Config root with
 * PlayerSetting, split into Common, HotKeys and CapPic groups, and PlaylistFiles, made of Item
 * entries. Text is stored as GB18030, or UTF-8 when that codec is missing, and a path whose bytes
 * are not text is stored as base64. ReadConfig loads the file, hands each group to its reader,
 * then opens sealed URL passwords through KeySeal. It remembers sealed keys this account cannot
 * open, so WriteConfig writes them back unchanged. WriteConfig builds the whole document with the
 * Add*Element helpers and saves it through a temporary file and a rename. RemoveStaleCopies
 * deletes old temporary files left behind by interrupted writes.
 */
#include "CPlayerConfigFile.h"
#include "PlayerLog.h"

#include "CPlayHelper.h"
#include "KeySeal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// The HotKeys group is written in the order the main window matches keys, which is not index order.
struct HotKeyElement {
    // The element's tag in the file.
    const char* name;
    // The slot in PlayerConfig::HotKeys that this element fills and is written from.
    int index;
};
// Both reading and writing go through this one table, so a new hot key needs a single row here,
// and its position sets where it is written.
const HotKeyElement kHotKeyElements[HOT_KEY_COUNT] = {
    {"OpenFiles", EHotKeyIndex::OpenFiles},
    {"OpenFolder", EHotKeyIndex::OpenFolder},
    {"OpenURL", EHotKeyIndex::OpenURL},
    {"PlayOrPause", EHotKeyIndex::PlayOrPause},
    {"Stop", EHotKeyIndex::Stop},
    {"FrameForward", EHotKeyIndex::FrameForward},
    {"FrameBackward", EHotKeyIndex::FrameBackward},
    {"Fast", EHotKeyIndex::Fast},
    {"Slow", EHotKeyIndex::Slow},
    {"RestoreSpeed", EHotKeyIndex::RestoreSpeed},
    {"VolumeUp", EHotKeyIndex::VolumeUp},
    {"VolumeDown", EHotKeyIndex::VolumeDown},
    {"FisheyeExpansion", EHotKeyIndex::FisheyeExpansion},
    {"GotoBegin", EHotKeyIndex::GotoBegin},
    {"GotoEnd", EHotKeyIndex::GotoEnd},
    {"CapPic", EHotKeyIndex::CapPic},
    {"FullScreen", EHotKeyIndex::FullScreen},
    {"RepeatAB", EHotKeyIndex::RepeatAB},
    {"Exit", EHotKeyIndex::Exit},
};

QTextCodec* FileCodec()
{
    // The codec is looked up once, on the first call. When it is not available this stays null,
    // and both conversions below fall back to UTF-8.
    static QTextCodec* s_pCodec = QTextCodec::codecForName("GB18030");
    return s_pCodec;
}

QByteArray ToFileBytes(const QString& str)
{
    QTextCodec* pCodec = FileCodec();
    return pCodec ? pCodec->fromUnicode(str) : str.toUtf8();
}

QString FromFileBytes(const char* psz)
{
    // A null text pointer, which is what an element without text gives, becomes an empty string.
    if (!psz)
        return QString();
    QTextCodec* pCodec = FileCodec();
    return pCodec ? pCodec->toUnicode(psz) : QString::fromUtf8(psz);
}

bool IsNamed(const TiXmlElement* pElement, const char* pszName)
{
    // The match is exact and case-sensitive, so a tag spelled differently is ignored as unknown.
    return std::strcmp(pElement->Value(), pszName) == 0;
}

// atoi's reading (leading blanks, sign, digits up to the first other character, none gives 0),
// without its undefined result for values out of range.
int ToInt(const char* psz)
{
    // Worked example: "  -12abc" gives -12. "3000000000" comes back from strtol as a long, or as
    // LONG_MAX where long is 32 bits, and is clamped to INT_MAX.
    const long n = std::strtol(psz, nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// An element without text (<X />) leaves a number as it was.
void ReadInt(const TiXmlElement* pElement, int* pValue)
{
    if (const char* psz = pElement->GetText())
        *pValue = ToInt(psz);
}

void ReadBool(const TiXmlElement* pElement, bool* pValue)
{
    // Any non-zero number counts as true, so "2" is true and "abc", which reads as 0, is false.
    if (const char* psz = pElement->GetText())
        *pValue = ToInt(psz) != 0;
}

// A text element without text is an empty text: that is how an empty one is written.
void ReadText(const TiXmlElement* pElement, QString* pValue)
{
    *pValue = FromFileBytes(pElement->GetText());
}

// A path holding bytes that are no text (see CPlayHelper::InstallFileNameCodec) cannot be written as
// GB18030: it is written as the base64 of its bytes, marked by an attribute, and read back as bytes.
const char kBytesAttribute[] = "Encoding";
const char kBytesBase64[] = "base64";

void ReadPath(const TiXmlElement* pElement, QString* pValue)
{
    const char* pszEncoding = pElement->Attribute(kBytesAttribute);
    // Only the exact attribute value "base64" selects byte reading; any other value is read as
    // plain text. A marked element without text decodes to an empty path.
    if (pszEncoding && std::strcmp(pszEncoding, kBytesBase64) == 0)
        *pValue = QFile::decodeName(QByteArray::fromBase64(pElement->GetText() ? pElement->GetText() : ""));
    else
        ReadText(pElement, pValue);
}

void LinkIfBuilt(TiXmlElement* pParent, TiXmlElement* pChild)
{
    // A child whose allocation failed is skipped, and the parent is kept without it. LinkEndChild
    // hands ownership of the child to the parent.
    if (pChild)
        pParent->LinkEndChild(pChild);
}

// Whitespace condensing is a TinyXML-wide switch; keep it off only for our own load.
class KeepWhiteSpace {
public:
    // The global setting is saved here and restored in the destructor, so it comes back even when
    // the load returns early from inside the scope.
    KeepWhiteSpace() : m_bOld(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(m_bOld); }

private:
    bool m_bOld;
};

// Prints the document into a private file beside the target and renames it over the target, so a
// failed or interrupted write never leaves a half-written configuration behind.
bool SaveDocument(const TiXmlDocument& doc, const QString& strPath)
{
    const QByteArray path = QFile::encodeName(strPath);
    // mkstemp replaces the six X characters in place and creates the file exclusively, for example
    // "player.xml.a1B2c3". This is the name pattern RemoveStaleCopies looks for.
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        qCWarning(lcPlayer) << "CPlayerConfigFile::WriteConfig mkstemp Fail errno=" << errno << strPath;
        return false;
    }
    FILE* fp = ::fdopen(fd, "w");
    // When fdopen fails the descriptor is closed here, because no stream owns it yet, and the
    // empty temporary file is removed.
    if (!fp) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return false;
    }
    // Every step runs even after an earlier one fails, so the stream is always closed, and bOk
    // stays false once any step fails. fsync pushes the bytes to disk before the rename points the
    // name at them.
    bool bOk = doc.SaveFile(fp);
    bOk = (std::fflush(fp) == 0) && bOk;
    bOk = (::fsync(fd) == 0) && bOk;
    bOk = (std::fclose(fp) == 0) && bOk;
    // The rename happens only after every step has succeeded. On POSIX it replaces the target in
    // one step, so readers see either the old file or the new one.
    if (bOk && std::rename(tmpl.constData(), path.constData()) != 0)
        bOk = false;
    if (!bOk) {
        qCWarning(lcPlayer) << "CPlayerConfigFile::WriteConfig SaveFile Fail errno=" << errno << strPath;
        ::unlink(tmpl.constData());
    }
    return bOk;
}

} // namespace

// Returns how many copies were removed. A copy that cannot be deleted is logged but not counted,
// and an empty path removes nothing.
int CPlayerConfigFile::RemoveStaleCopies(const QString& strPath, const QDateTime& tNow)
{
    const QFileInfo target(strPath);
    if (strPath.isEmpty())
        return 0;
    // mkstemp's template: the name, a dot and six letters or digits.
    const QRegularExpression reCopy(QStringLiteral("^") + QRegularExpression::escape(target.fileName())
                                    + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    int nRemoved = 0;
    const QFileInfoList lstFound =
        target.absoluteDir().entryInfoList({target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& found : lstFound) {
        if (found.isSymLink() || !reCopy.match(found.fileName()).hasMatch())
            continue;
        // A word ("backup") is the user's own name, not mkstemp's mix of cases and digits.
        const QString strSuffix = found.fileName().right(6);
        if (strSuffix == strSuffix.toLower() && !strSuffix.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            continue;
        // A copy no older than kStaleCopySecs before tNow is left alone. Only older copies are
        // removed.
        if (found.lastModified().secsTo(tNow) <= kStaleCopySecs)
            continue;
        if (QFile::remove(found.absoluteFilePath()))
            ++nRemoved;
        else
            qCWarning(lcPlayer) << "CPlayerConfigFile::RemoveStaleCopies cannot remove" << found.absoluteFilePath();
    }
    return nRemoved;
}

CPlayerConfigFile::CPlayerConfigFile() = default;
CPlayerConfigFile::~CPlayerConfigFile() = default;

// Returns a new, unlinked element that the caller owns until it is linked, or null for an empty
// name or a failed allocation. An empty text gives an element with no text child; ReadText reads
// that back as empty, and ReadInt leaves its number unchanged.
TiXmlElement* CPlayerConfigFile::AddTextElement(const QString& strName, const QString& strText)
{
    if (strName.isEmpty())
        return nullptr;
    TiXmlElement* pElement = new (std::nothrow) TiXmlElement(ToFileBytes(strName).constData());
    if (!pElement)
        return nullptr;
    if (!strText.isEmpty()) {
        TiXmlText* pText = new (std::nothrow) TiXmlText(ToFileBytes(strText).constData());
        if (!pText) {
            delete pElement;
            return nullptr;
        }
        pElement->LinkEndChild(pText);
    }
    return pElement;
}

// When CPlayHelper::HasRawFileNameBytes reports raw bytes, the element's text is the base64 of
// QFile::encodeName's bytes, which ReadPath turns back with decodeName.
TiXmlElement* CPlayerConfigFile::AddPathElement(const QString& strName, const QString& strPath)
{
    if (!CPlayHelper::HasRawFileNameBytes(strPath))
        return AddTextElement(strName, strPath);
    TiXmlElement* pElement = AddTextElement(strName, QString::fromLatin1(QFile::encodeName(strPath).toBase64()));
    if (pElement)
        pElement->SetAttribute(kBytesAttribute, kBytesBase64);
    return pElement;
}

TiXmlElement* CPlayerConfigFile::AddIntElement(const QString& strName, int nValue)
{
    return AddTextElement(strName, QString::number(nValue));
}

// Fails on an empty path, a null config, a failed allocation, a file that cannot be loaded or
// parsed, or a missing root. Settings absent from the file keep the values already in *pConfig,
// and playlist entries are appended to its list. Unknown elements are ignored.
bool CPlayerConfigFile::ReadConfig(const QString& strPath, PlayerConfig* pConfig)
{
    if (strPath.isEmpty() || !pConfig)
        return false;
    std::unique_ptr<TiXmlDocument> pDoc(new (std::nothrow) TiXmlDocument());
    if (!pDoc)
        return false;
    // The path is turned into native separators, then into the file system's bytes, as the TinyXML
    // loader expects.
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(strPath));
    {
        KeepWhiteSpace keep;
        // Legacy encoding whatever the declaration says: the texts are GB18030, not UTF-8.
        if (!pDoc->LoadFile(path.constData(), TIXML_ENCODING_LEGACY))
            return false;
    }
    TiXmlElement* pRoot = pDoc->RootElement();
    if (!pRoot)
        return false;
    for (TiXmlElement* pChild = pRoot->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        if (IsNamed(pChild, "PlayerSetting"))
            ReadPlayerSetting(pChild, pConfig);
        else if (IsNamed(pChild, "PlaylistFiles"))
            ReadPlaylistFiles(pChild, &pConfig->PlaylistFiles);
    }
    // This pass runs after every item has been read, because it needs each item's FilePath and
    // KeptSealedKey.
    for (PlaylistFileItem& item : pConfig->PlaylistFiles) {
        // A camera URL's password is opened here; one this account cannot open stays sealed in the
        // URL, so the text written back is the text read.
        bool bUnopened = false;
        item.FilePath = KeySeal::OpenUrl(item.FilePath, &bUnopened);
        if (!item.KeptSealedKey.isEmpty()) {
            // The key of this map is the opened FilePath, which is what WriteConfig looks it up
            // by.
            pConfig->KeptSealedKeys.insert(item.FilePath, item.KeptSealedKey);
            bUnopened = true;
        }
        // HasUnopenedSecrets is only ever raised here, never cleared, so a value already true
        // stays true.
        pConfig->HasUnopenedSecrets = pConfig->HasUnopenedSecrets || bUnopened;
    }
    return true;
}

bool CPlayerConfigFile::ReadPlayerSetting(TiXmlElement* pElement, PlayerConfig* pConfig)
{
    if (!pElement || !pConfig)
        return false;
    // Groups other than the three below are skipped, and the result is false only for a null
    // argument.
    for (TiXmlElement* pGroup = pElement->FirstChildElement(); pGroup; pGroup = pGroup->NextSiblingElement()) {
        // "CapPic" names both this group and a hot key; the group decides which one is meant.
        if (IsNamed(pGroup, "Common")) {
            for (TiXmlElement* p = pGroup->FirstChildElement(); p; p = p->NextSiblingElement()) {
                if (IsNamed(p, "Language"))
                    ReadInt(p, &pConfig->Language);
                else if (IsNamed(p, "PlayLocateMode"))
                    ReadInt(p, &pConfig->PlayLocateMode);
                else if (IsNamed(p, "ExitKeepPlaylistFiles"))
                    ReadBool(p, &pConfig->ExitKeepPlaylistFiles);
                else if (IsNamed(p, "KeepPlayProgress"))
                    ReadBool(p, &pConfig->KeepPlayProgress);
                else if (IsNamed(p, "AutoAddSimilarFileName"))
                    ReadBool(p, &pConfig->AutoAddSimilarFileName);
            }
        } else if (IsNamed(pGroup, "HotKeys")) {
            for (TiXmlElement* p = pGroup->FirstChildElement(); p; p = p->NextSiblingElement()) {
                // The table is searched in order and stops at the first tag that matches. A hot
                // key the table does not name is ignored.
                for (const HotKeyElement& key : kHotKeyElements) {
                    if (IsNamed(p, key.name)) {
                        ReadInt(p, &pConfig->HotKeys[key.index]);
                        break;
                    }
                }
            }
        } else if (IsNamed(pGroup, "CapPic")) {
            for (TiXmlElement* p = pGroup->FirstChildElement(); p; p = p->NextSiblingElement()) {
                if (IsNamed(p, "CapPicFolder"))
                    ReadPath(p, &pConfig->CapPicFolder);
                else if (IsNamed(p, "CapPicSaveType"))
                    ReadInt(p, &pConfig->CapPicSaveType);
                else if (IsNamed(p, "ConCapPicMode"))
                    ReadInt(p, &pConfig->ConCapPicMode);
                else if (IsNamed(p, "ConCapPicGap"))
                    ReadInt(p, &pConfig->ConCapPicGap);
                else if (IsNamed(p, "MaxConCapPicNum"))
                    ReadInt(p, &pConfig->MaxConCapPicNum);
            }
        }
    }
    return true;
}

bool CPlayerConfigFile::ReadPlaylistFiles(TiXmlElement* pElement, QList<PlaylistFileItem>* pList)
{
    if (!pElement || !pList)
        return false;
    for (TiXmlElement* pItem = pElement->FirstChildElement(); pItem; pItem = pItem->NextSiblingElement()) {
        // Each element starts from a default-constructed item, so a field missing from the file
        // keeps PlaylistFileItem's default.
        PlaylistFileItem item;
        if (IsNamed(pItem, "Item")) {
            for (TiXmlElement* p = pItem->FirstChildElement(); p; p = p->NextSiblingElement()) {
                if (IsNamed(p, "MediaType"))
                    ReadInt(p, &item.MediaType);
                else if (IsNamed(p, "FilePath"))
                    ReadPath(p, &item.FilePath);
                else if (IsNamed(p, "IsEncrypt"))
                    ReadBool(p, &item.IsEncrypt);
                else if (IsNamed(p, "DecryptKey")) {
                    QString strStored;
                    ReadText(p, &strStored);
                    bool bUnopened = false;
                    item.DecryptKey = KeySeal::Open(strStored, &bUnopened);
                    // The stored text is kept when it cannot be opened, so that WriteConfig can
                    // write it back as it was.
                    if (bUnopened)
                        item.KeptSealedKey = strStored;
                } else if (IsNamed(p, "TransmitMode"))
                    ReadInt(p, &item.TransmitMode);
                else if (IsNamed(p, "Port"))
                    ReadInt(p, &item.Port);
                else if (IsNamed(p, "FilePlayProgress"))
                    ReadInt(p, &item.FilePlayProgress);
            }
        }
        // An entry with no FilePath is dropped. This includes any child that is not an Item.
        if (!item.FilePath.isEmpty())
            pList->append(item);
    }
    return true;
}

// The whole document is built in memory before anything touches the disk, so a failure before
// SaveDocument leaves the existing file as it was.
bool CPlayerConfigFile::WriteConfig(const QString& strPath, const PlayerConfig* pConfig)
{
    if (strPath.isEmpty() || !pConfig)
        return false;
    std::unique_ptr<TiXmlDocument> pDoc(new (std::nothrow) TiXmlDocument());
    if (!pDoc)
        return false;
    TiXmlDeclaration* pDecl = new (std::nothrow) TiXmlDeclaration("1.0", "UTF-8", "");
    if (!pDecl)
        return false;
    pDoc->LinkEndChild(pDecl);
    TiXmlElement* pRoot = AddTextElement(QStringLiteral("Config"), QString());
    if (!pRoot)
        return false;
    pDoc->LinkEndChild(pRoot);

    TiXmlElement* pSetting = AddTextElement(QStringLiteral("PlayerSetting"), QString());
    if (!pSetting)
        return false;
    WritePlayerSetting(pSetting, pConfig);
    pRoot->LinkEndChild(pSetting);

    TiXmlElement* pFiles = AddTextElement(QStringLiteral("PlaylistFiles"), QString());
    if (!pFiles)
        return false;
    // An entry that still has no key gets back the sealed text this account could not open.
    QList<PlaylistFileItem> files = pConfig->PlaylistFiles;
    for (PlaylistFileItem& item : files)
        if (item.DecryptKey.isEmpty() && item.KeptSealedKey.isEmpty())
            item.KeptSealedKey = pConfig->KeptSealedKeys.value(item.FilePath);
    WritePlaylistFiles(pFiles, &files);
    pRoot->LinkEndChild(pFiles);

    return SaveDocument(*pDoc, QDir::toNativeSeparators(strPath));
}

// Booleans are written as 1 or 0. The result is false when a group cannot be allocated, and the
// groups already linked stay in the document.
bool CPlayerConfigFile::WritePlayerSetting(TiXmlElement* pElement, const PlayerConfig* pConfig)
{
    if (!pElement || !pConfig)
        return false;

    TiXmlElement* pCommon = AddTextElement(QStringLiteral("Common"), QString());
    if (!pCommon)
        return false;
    LinkIfBuilt(pCommon, AddIntElement(QStringLiteral("Language"), pConfig->Language));
    LinkIfBuilt(pCommon, AddIntElement(QStringLiteral("PlayLocateMode"), pConfig->PlayLocateMode));
    LinkIfBuilt(pCommon,
                AddIntElement(QStringLiteral("ExitKeepPlaylistFiles"), pConfig->ExitKeepPlaylistFiles ? 1 : 0));
    LinkIfBuilt(pCommon, AddIntElement(QStringLiteral("KeepPlayProgress"), pConfig->KeepPlayProgress ? 1 : 0));
    LinkIfBuilt(pCommon,
                AddIntElement(QStringLiteral("AutoAddSimilarFileName"), pConfig->AutoAddSimilarFileName ? 1 : 0));
    pElement->LinkEndChild(pCommon);

    TiXmlElement* pHotKeys = AddTextElement(QStringLiteral("HotKeys"), QString());
    if (!pHotKeys)
        return false;
    // The hot keys are written in the table's order, not index order.
    for (const HotKeyElement& key : kHotKeyElements)
        LinkIfBuilt(pHotKeys, AddIntElement(QLatin1String(key.name), pConfig->HotKeys[key.index]));
    pElement->LinkEndChild(pHotKeys);

    TiXmlElement* pCapPic = AddTextElement(QStringLiteral("CapPic"), QString());
    if (!pCapPic)
        return false;
    LinkIfBuilt(pCapPic, AddPathElement(QStringLiteral("CapPicFolder"), pConfig->CapPicFolder));
    LinkIfBuilt(pCapPic, AddIntElement(QStringLiteral("CapPicSaveType"), pConfig->CapPicSaveType));
    LinkIfBuilt(pCapPic, AddIntElement(QStringLiteral("ConCapPicMode"), pConfig->ConCapPicMode));
    LinkIfBuilt(pCapPic, AddIntElement(QStringLiteral("ConCapPicGap"), pConfig->ConCapPicGap));
    LinkIfBuilt(pCapPic, AddIntElement(QStringLiteral("MaxConCapPicNum"), pConfig->MaxConCapPicNum));
    pElement->LinkEndChild(pCapPic);
    return true;
}

// If an Item cannot be allocated, the function stops with false and the items already linked stay.
bool CPlayerConfigFile::WritePlaylistFiles(TiXmlElement* pElement, const QList<PlaylistFileItem>* pList)
{
    if (!pElement || !pList)
        return false;
    for (const PlaylistFileItem& item : *pList) {
        TiXmlElement* pItem = AddTextElement(QStringLiteral("Item"), QString());
        if (!pItem)
            return false;
        LinkIfBuilt(pItem, AddIntElement(QStringLiteral("MediaType"), item.MediaType));
        // A URL's password is sealed; one that cannot be sealed is left out rather than written in clear.
        LinkIfBuilt(pItem, AddPathElement(QStringLiteral("FilePath"), KeySeal::SealUrl(item.FilePath)));
        LinkIfBuilt(pItem, AddIntElement(QStringLiteral("IsEncrypt"), item.IsEncrypt ? 1 : 0));
        // A key that cannot be sealed is left out rather than written in clear; the user is asked again.
        const QString strKey = item.DecryptKey.isEmpty() ? item.KeptSealedKey : KeySeal::Seal(item.DecryptKey);
        LinkIfBuilt(pItem, AddTextElement(QStringLiteral("DecryptKey"), strKey));
        LinkIfBuilt(pItem, AddIntElement(QStringLiteral("TransmitMode"), item.TransmitMode));
        LinkIfBuilt(pItem, AddIntElement(QStringLiteral("Port"), item.Port));
        LinkIfBuilt(pItem, AddIntElement(QStringLiteral("FilePlayProgress"), item.FilePlayProgress));
        pElement->LinkEndChild(pItem);
    }
    return true;
}
