// pelicanpost-xlsread <workbook.xls>: the cells of the workbook's open worksheet on
// standard output (see WorkbookFile.h). A process of its own, so a damaged workbook
// that crashes the reading library ends this process and not the program.
#include "maillists/WorkbookFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelicanpost-xlsread <workbook.xls>\n");
        return 2;
    }
    if (!WorkbookFile::limitResources()) {
        std::perror("pelicanpost-xlsread: setrlimit");
        return 3;
    }
    return WorkbookFile::dump(argv[1], stdout);
}
