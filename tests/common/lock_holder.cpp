// Holds a program folder as a running copy of the program does, for the test
// of the lock: lock_holder <program folder>. Prints "LOCKED" and keeps the lock
// until its standard input closes, or prints "REFUSED <why>" and exits with 1.
#include "common/ProgramFolder.h"
#include "common/ProgramLock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lock_holder <program folder>\n");
        return 2;
    }
    ProgramFolder::setPath(QString::fromLocal8Bit(argv[1]));
    ProgramLock lock;
    if (!lock.acquire()) {
        std::printf("REFUSED %s\n", qPrintable(lock.failure()));
        return 1;
    }
    std::printf("LOCKED\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {}
    return 0;
}
