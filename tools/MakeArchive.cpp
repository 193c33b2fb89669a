// MakeArchive: packs a folder into an archive (".sga") for the "data" alias.
//   MakeArchive <folder> <archive.sga>
#include "Engine/File/ArchiveWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeArchive <folder> <archive.sga>\n");
        return 2;
    }
    ArchiveWriter writer;
    if (!writer.AddFolder(argv[1])) {
        std::fprintf(stderr, "MakeArchive: cannot pack folder '%s'\n", argv[1]);
        return 1;
    }
    if (!writer.Write(argv[2])) {
        std::fprintf(stderr, "MakeArchive: cannot write '%s'\n", argv[2]);
        return 1;
    }
    std::printf("MakeArchive: %zu files into '%s'\n", writer.GetCount(), argv[2]);
    return 0;
}
