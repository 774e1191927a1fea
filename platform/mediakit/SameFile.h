// Whether two paths name one file: the rule every tool and library that refuses to write over
// its input applies, so a check in a window and the library's own check never disagree.
#pragma once

#include <string>

namespace mediakit {

// True when both paths exist and are one file (one device and inode: also through links and hard
// links), or when neither rules that out and both spell the same place once made absolute with
// links, "." and ".." resolved (a destination that does not exist yet). Empty paths are never
// the same file. Paths are bytes in the file system's encoding.
bool IsSameFile(const std::string& strA, const std::string& strB);

} // namespace mediakit
