// Runs one pass of a job with a fake main window, for the test that kills it
// midway: runner_passchild <program folder> <job id> <host:port>
#include "common/Application.h"
#include "common/ProgramFolder.h"
#include "jobs/JobRunner.h"
#include "runner_fakehost.h"
#include "ScriptedUi.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: runner_passchild <program folder> <job id> <host:port>\n");
        return 2;
    }
    ProgramFolder::setPath(args[1]);
    ScriptedUi scripted;
    scripted.answers = {Ui::AnswerNo};
    FakeRunnerHost host;
    host.settings.smtp = args[3];
    host.selectJob(args[2].toLongLong());
    JobRunner runner(host.transport(), host.settingsSource());
    host.attach(runner);
    std::printf("RUNNING\n");
    std::fflush(stdout);
    host.start(runner, false);
    return 0;
}
