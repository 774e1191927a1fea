/*
 * Decides whether two path strings name one file: by device and inode when both exist, else by
 * their resolved absolute form.
 */
#include "SameFile.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace mediakit {

bool IsSameFile(const std::string& strA, const std::string& strB)
{
    if (strA.empty() || strB.empty())
        return false;
    struct stat stA, stB;
    const bool bA = ::stat(strA.c_str(), &stA) == 0;
    const bool bB = ::stat(strB.c_str(), &stB) == 0;
    if (bA && bB)
        return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
    // One exists and the other does not, so they cannot be one file.
    if (bA != bB)
        return false;
    // Neither exists: compare the places they would be written at.
    std::error_code ec;
    const std::filesystem::path pA = std::filesystem::weakly_canonical(std::filesystem::absolute(strA, ec), ec);
    // A path that cannot be resolved falls back to comparing the two strings byte for byte.
    if (ec)
        return strA == strB;
    const std::filesystem::path pB = std::filesystem::weakly_canonical(std::filesystem::absolute(strB, ec), ec);
    if (ec)
        return strA == strB;
    return pA == pB;
}

} // namespace mediakit
