/*
 * Keeps one recovered capture and, in the background, shrinks its displays other than the selected
 * one by re-encoding them as PNG. compactBackgroundDisplays reserves memory, then spawns a task
 * that runs the compaction function on the shared recovery-compaction queue. The result is applied
 * only if the revision it started under still holds and the kept frames still match it.
 * invalidateCompaction, which transferToPin also calls, issues a new revision and cancels the
 * task, so any result still on its way is dropped.
 */
#include "app/shell/coordinator/RecoveryStore.h"

#include "app/output/ImageEncoder.h"
#include "core/CancellationError.h"
#include "core/Saturating.h"
#include "core/SharedWorkQueues.h"

#include <QPointer>

#include <algorithm>

namespace vorlith {

namespace {

// The frames carry the same images in the same places: a result made from them may replace
// them. Guards against a recovery set without the keep order's invalidation.
bool sameFrames(const std::vector<FrozenDisplay>& a, const std::vector<FrozenDisplay>& b)
{
    // The four-iterator form returns false when the counts differ; only ids, sources and image
    // sizes are compared, not pixels.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FrozenDisplay& x, const FrozenDisplay& y) {
        return x.sourceID == y.sourceID && x.id == y.id && x.image.size() == y.image.size();
    });
}

} // namespace

// A null compaction falls back to the static compact, so tests can pass their own and production
// passes none.
RecoveryStore::RecoveryStore(Compaction compaction, QObject* parent)
    : QObject(parent), m_compaction(compaction ? std::move(compaction) : Compaction(&RecoveryStore::compact))
{
}

RecoveryStore::~RecoveryStore()
{
    m_compactionTask.cancel();
}

BoundedWorkQueue& RecoveryStore::workers()
{
    return SharedWorkQueues::recoveryCompaction();
}

void RecoveryStore::invalidateCompaction()
{
    // The new revision is what discards a result whose job already finished before the cancel
    // could reach it.
    m_revision = QUuid::createUuid();
    m_compactionTask.cancel();
    m_compactionTask = TaskHandle();
}

void RecoveryStore::transferToPin(const std::optional<QUuid>& documentID)
{
    // Only the capture currently kept may be handed over; any other id, or none, leaves the store
    // as it is.
    if (!documentID || !m_current || m_current->document.id() != *documentID)
        return;
    m_current.reset();
    invalidateCompaction();
}

qint64 RecoveryStore::retainedBytes(const RecoveredCapture& recovery)
{
    qint64 bytes = 0;
    for (const FrozenDisplay& frame : recovery.frames)
        bytes = saturatingAdd(bytes, frame.image.bitmapBytes());
    bytes = saturatingAdd(bytes, recovery.document.estimatedRetainedBytes());
    // A document still waiting for output also holds its content, so those bytes are counted on
    // top of the retained estimate.
    if (recovery.document.isPendingOutput())
        bytes = saturatingAdd(bytes, recovery.document.content().estimatedBytes());
    return bytes;
}

bool RecoveryStore::needsCompaction(const FrozenDisplay& frame, quint32 selectedID)
{
    // The selected display is never compacted, and a frame already compacted is skipped.
    return frame.id != selectedID && !frame.image.isCompacted();
}

qint64 RecoveryStore::compactionWorkspaceBytes(const std::vector<FrozenDisplay>& frames, quint32 selectedID)
{
    qint64 bytes = 0;
    for (const FrozenDisplay& frame : frames) {
        if (needsCompaction(frame, selectedID))
            bytes = saturatingAdd(bytes, ImageResourceStore::outputWorkspaceBytes(frame.image.bitmapBytes()));
    }
    return bytes;
}

void RecoveryStore::compactBackgroundDisplays(const RecoveredCapture& recovery,
                                              const std::shared_ptr<ImageResourceStore>& resources)
{
    Q_ASSERT(resources);
    // One display is the document's own; a reopened capture's others are compacted already.
    const auto& frames = recovery.frames;
    // With one frame, or two frames where the unselected one is already compacted, nothing is
    // reserved or spawned.
    if (frames.size() < 2 || !resources ||
        std::none_of(frames.begin(), frames.end(), [&](const FrozenDisplay& f) { return needsCompaction(f, recovery.displayID); }))
        return;
    const QUuid revision = m_revision;
    // The reservation covers the whole recovery plus an output workspace for each frame that will
    // be encoded.
    const qint64 bytes = saturatingAdd(retainedBytes(recovery), compactionWorkspaceBytes(recovery.frames, recovery.displayID));
    std::unique_ptr<WorkReservationLease> reservation;
    try {
        reservation = std::make_unique<WorkReservationLease>(
            resources, resources->reserveWork(bytes, ImageResourceStore::WorkKind::editing, 0));
    } catch (const ImageResourceStore::Failure&) {
        return; // the recovery stays whole
    }
    // A handle already here is replaced, not cancelled: the keep order has cancelled it.
    m_compactionTask = TaskHandle::spawn([this, frames = recovery.frames, displayID = recovery.displayID, revision,
                                          reservation = std::move(reservation)](std::stop_token stop) mutable {
        return runCompaction(std::move(frames), displayID, revision, std::move(reservation), stop);
    });
}

QCoro::Task<> RecoveryStore::runCompaction(std::vector<FrozenDisplay> frames, quint32 displayID, QUuid revision,
                                           std::unique_ptr<WorkReservationLease> reservation, std::stop_token stop)
{
    // The store may go while the job runs: after the suspension only `self` is used. The
    // reservation ends with this frame, on every path.
    const QPointer<RecoveryStore> self(this);
    try {
        // The compaction function and frames are captured by value, so the worker never touches
        // the store itself.
        auto job = workers().run(stop, [compaction = m_compaction, frames = std::move(frames),
                                        displayID](std::stop_token jobStop) mutable {
            return compaction(std::move(frames), displayID, jobStop);
        });
        std::vector<FrozenDisplay> compacted = co_await job;
        // The result is kept only if the store still exists, no newer revision was issued and no
        // stop was asked.
        if (self && self->m_revision == revision && !stop.stop_requested()) {
            self->applyCompaction(std::move(compacted));
            self->m_compactionTask = TaskHandle();
        }
    } catch (...) {
        // Failed, cancelled or evicted: the frames stay as they were; nobody is told.
        if (self && self->m_revision == revision)
            self->m_compactionTask = TaskHandle();
    }
    reservation.reset();
}

void RecoveryStore::applyCompaction(std::vector<FrozenDisplay> frames)
{
    // If the kept capture was replaced by different frames meanwhile, the compacted ones are
    // dropped.
    if (m_current && sameFrames(m_current->frames, frames))
        m_current->frames = std::move(frames);
}

std::vector<FrozenDisplay> RecoveryStore::compact(std::vector<FrozenDisplay> frames, quint32 selectedID,
                                                  std::stop_token stop)
{
    for (FrozenDisplay& frame : frames) {
        // Checked before each frame; the throw ends the job, and runCompaction's catch leaves the
        // kept frames untouched.
        throwIfStopped(stop);
        if (!needsCompaction(frame, selectedID))
            continue;
        const QImage bitmap = frame.image.pixels();
        std::optional<FrozenImage> compacted = FrozenImage::compacted(ImageEncoder::encode(bitmap, ImageFormat::png), bitmap);
        // One failed encoding discards the whole batch, including frames already compacted in this
        // copy.
        if (!compacted)
            throw CompactionError();
        frame.image = std::move(*compacted);
    }
    return frames;
}

} // namespace vorlith
