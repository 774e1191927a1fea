#include "FolderFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// The user's locale, or English under the C locale, whose plain comparison would put cam10 before cam2.
QCollator FileNameCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

// False once fnFile asked to stop.
bool WalkFolder(const QString& strFolder, const QCollator& collator, const std::function<bool(const QString&)>& fnFile)
{
    QFileInfoList entries = QDir(strFolder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    // Names the collator holds equal (cam1, cam01) keep one fixed order all the same.
    std::sort(entries.begin(), entries.end(), [&collator](const QFileInfo& a, const QFileInfo& b) {
        const int nOrder = collator.compare(a.fileName(), b.fileName());
        return nOrder != 0 ? nOrder < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!WalkFolder(entry.absoluteFilePath(), collator, fnFile))
                return false;
        } else if (!fnFile(entry.absoluteFilePath())) {
            return false;
        }
    }
    return true;
}

} // namespace

void ForEachFolderFileByName(const QString& strFolder, const std::function<bool(const QString&)>& fnFile)
{
    if (!fnFile)
        return;
    WalkFolder(strFolder, FileNameCollator(), fnFile);
}
