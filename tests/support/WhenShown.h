#pragma once
// Acting on a modal dialog from inside its modal loop.
#include "common/Windows.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs `act` on the dialog D as soon as it shows modally (checked every 20 ms);
// `act` is expected to close it. A D not shown within `timeoutMs` fails the test,
// naming D; should it show later in the same test, it is hidden, so that its modal
// loop ends and the test goes on rather than waiting for ever.
template <class D>
void whenShown(std::function<void(D&)> act, int timeoutMs = 5000)
{
    auto* poll = new QTimer(QCoreApplication::instance());
    const QByteArray test = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [poll, act, waited, timeoutMs, test, late = false]() mutable {
        const auto stop = [poll] {
            poll->stop();
            poll->deleteLater();
        };
        // The test that waited has ended: what follows is another test's.
        if (QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag() != test) {
            stop();
            return;
        }
        if (windowExists<D>() && window<D>().isVisible()) {
            stop();
            if (late)
                window<D>().hide();
            else
                act(window<D>());
        } else if (!late && waited.elapsed() > timeoutMs) {
            late = true;
            QTest::qFail(qPrintable(QStringLiteral("%1 did not show within %2 ms")
                                        .arg(QString::fromLatin1(D::staticMetaObject.className()))
                                        .arg(timeoutMs)),
                         __FILE__, __LINE__);
        }
    });
    poll->start(20);
}
