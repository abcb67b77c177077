#pragma once

#include "app/editor/CompositeRenderer.h"
#include "core/SharedWorkQueues.h"
#include "support/HeldJob.h"
#include "support/QueueCall.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorlith::test {

// Holds the one render slot with a job the test lets go of.
class HeldSlot {
public:
    HeldSlot()
        : m_call([this](std::stop_token stop) {
              return CompositeRenderer::workers().run(QUuid::createUuid(), DocumentRenderQueue::Kind::preview, stop,
                                                      m_job.operation(1));
          })
    {
        EXPECT_TRUE(runUntil([this] { return m_job.started(); }));
    }
    ~HeldSlot()
    {
        m_job.release();
        runUntil([this] { return m_call.finished(); });
    }

private:
    HeldJob m_job;
    QueueCall m_call;
};

// No composite runs or waits and no output is encoded or written.
inline bool outputsIdle()
{
    auto& queue = CompositeRenderer::workers();
    return queue.runningCount() == 0 && queue.waitingOutputCount() == 0 && queue.waitingPreviewCount() == 0
        && SharedWorkQueues::outputEncoding().runningCount() == 0 && SharedWorkQueues::outputFiles().runningCount() == 0;
}

// A fixture's end: waits until no output runs and says so when one still does. A slot held past
// the fixture's end (a HeldSlot declared before the fixture) counts as one: it would make every
// such end wait out the whole timeout.
inline void drainOutputs()
{
    EXPECT_TRUE(runUntil(outputsIdle)) << "an output, or a held render slot, still runs as the fixture ends";
}

} // namespace vorlith::test
