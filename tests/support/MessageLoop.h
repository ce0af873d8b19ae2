#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

/** Runs the message loop in short slices until done() holds or timeoutMs of wall-clock time
    (milliseconds) have passed; returns done(). The limit is generous because a busy machine may
    take a long time; a wait that ends as soon as done() holds costs nothing when it is not. */
inline bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done() && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

/** Delivers every message posted so far (a button's click, an asynchronous update), and the ones
    their delivery posts in turn, up to rounds deep, with the events of the display that arrive
    meanwhile: a message posted now is delivered after every one posted before it. Returns false
    if a round was not delivered within the limit of runMessagesUntil(). */
inline bool deliverPostedMessages (int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });

        if (! runMessagesUntil ([&] { return delivered->load(); }))
            return false;
    }

    return true;
}
