#include "settings/PasswordStore.h"

#include "settings/SetVal.h"

#include "common/Ui.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
const QString ValueName = QStringLiteral("Password");

// A keyring that does not answer (hung, or waiting on a prompt nobody sees)
// must not freeze the program for good.
constexpr int KeyringWaitMs = 30000;
// How long the keyring may take before the user is shown that we wait for it.
constexpr int QuietWaitMs = 400;

// The entry belongs to one settings file, so two stores of the same user (another
// home, a test's own) never share a password.
QString entryKey(const QString& keyPath)
{
    return SetVal::storeFile() + QLatin1Char(':') + keyPath + QLatin1Char('\\') + ValueName;
}

struct JobResult {
    bool finished = false;
    bool cancelled = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs one keyring job to its end or to the time limit. The job deletes itself
// when it finishes, also after we stopped waiting, so the result lives apart from it.
JobResult runJob(QKeychain::Job* job)
{
    auto result = std::make_shared<JobResult>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [result, &loop](QKeychain::Job* done) {
        result->finished = true;
        result->error = done->error();
        result->errorString = done->errorString();
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            result->text = reading->textData();
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(KeyringWaitMs);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    // A keyring that answers at once is waited for unseen. One that takes its
    // time gets a box the user can cancel; it is modal, so no other command
    // runs meanwhile, while every window still repaints.
    if (!result->finished) {
        QTimer::singleShot(QuietWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!result->finished && limit.isActive()) {
        QProgressDialog waiting(QStringLiteral("Waiting for the keyring (the desktop's password store) ..."),
                                QStringLiteral("Cancel"), 0, 0);
        waiting.setWindowTitle(applicationTitle());
        waiting.setWindowModality(Qt::ApplicationModal);
        waiting.setMinimumDuration(0);
        QObject::connect(&waiting, &QProgressDialog::canceled, &loop, [result, &loop] {
            result->cancelled = true;
            loop.quit();
        });
        waiting.show();
        if (!result->finished)
            loop.exec();
    }
    // A late answer must find nothing of ours left to touch but the shared result.
    QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
    return *result;
}

// Why a finished or abandoned job did not do its work; empty when it did.
QString failureOf(const JobResult& result)
{
    if (!result.finished)
        return result.cancelled ? QStringLiteral("the wait for the keyring was cancelled")
                                : QStringLiteral("the keyring did not answer");
    if (result.error != QKeychain::NoError)
        return result.errorString.isEmpty() ? QStringLiteral("the keyring refused it") : result.errorString;
    return QString();
}

QString service()
{
    return QStringLiteral("Pelicanpost");
}
}

namespace PasswordStore {
ReadOutcome read(const QString& keyPath)
{
    if (SetVal::RegValueExists(keyPath, ValueName))
        return {SetVal::GetRegValue(keyPath, ValueName), QString()};
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setKey(entryKey(keyPath));
    const JobResult result = runJob(job);
    if (result.finished && result.error == QKeychain::EntryNotFound)
        return {};
    const QString failure = failureOf(result);
    if (!failure.isEmpty())
        return {QString(), failure};
    return {result.text, QString()};
}

Outcome write(const QString& keyPath, const QString& password)
{
    if (password.isEmpty()) {
        // Nothing secret to keep: drop what there is. A keyring that never
        // answered still holds its entry and gives it back once it answers; an
        // error most often means there is no keyring to hold one.
        auto* job = new QKeychain::DeletePasswordJob(service());
        job->setKey(entryKey(keyPath));
        const JobResult result = runJob(job);
        SetVal::DeleteRegValue(keyPath, ValueName);
        if (!result.finished)
            return {false, failureOf(result)};
        return {};
    }
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setKey(entryKey(keyPath));
    job->setTextData(password);
    const QString failure = failureOf(runJob(job));
    if (!failure.isEmpty())
        return {false, failure};
    SetVal::DeleteRegValue(keyPath, ValueName);
    return {};
}
}
