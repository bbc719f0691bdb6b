// pelicanpost-xlsread <workbook.xls> [<columns>]: the cells of the workbook's open
// worksheet on standard output, of its first <columns> columns only when given (see
// WorkbookFile.h). A process of its own, so a damaged workbook that crashes the
// reading library ends this process and not the program.
#include "maillists/WorkbookFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pelicanpost-xlsread <workbook.xls> [<columns>]\n");
        return 2;
    }
    int columns = INT_MAX;
    if (argc == 3) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (!end || *end != '\0' || n < 0 || n > INT_MAX) {
            std::fprintf(stderr, "pelicanpost-xlsread: not a column count: %s\n", argv[2]);
            return 2;
        }
        columns = int(n);
    }
    // Nothing the program had open is this process's business.
    close_range(3, ~0u, 0);
    if (!WorkbookFile::limitResources()) {
        std::perror("pelicanpost-xlsread: setrlimit");
        return 3;
    }
    // The program reads the answer as it comes: large writes, few wake-ups.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return WorkbookFile::dump(argv[1], columns, stdout);
}
