// Writes every argument after the program name, each ended by a NUL byte, to "<own path>.args".
// The file appears complete or not at all (written aside, then renamed), so a reader never sees half.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string strOut = std::string(argv[0]) + ".args";
    const std::string strTemp = strOut + ".part";
    FILE* pFile = std::fopen(strTemp.c_str(), "wb");
    if (!pFile)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, pFile);
    if (std::fclose(pFile) != 0)
        return 1;
    return std::rename(strTemp.c_str(), strOut.c_str()) == 0 ? 0 : 1;
}
