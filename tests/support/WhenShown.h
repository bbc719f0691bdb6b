#pragma once
// Acting on a modal dialog from inside its modal loop.
#include "common/Windows.h"

#include <QTimer>
#include <functional>
#include <memory>

// Runs `act` on the dialog D as soon as it shows modally (checked every 20 ms for
// at most `timeoutMs`); `act` is expected to close it.
template <class D>
void whenShown(std::function<void(D&)> act, int timeoutMs = 5000)
{
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, waited, timeoutMs] {
        *waited += 20;
        if (windowExists<D>() && window<D>().isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(window<D>());
        } else if (*waited > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
}
