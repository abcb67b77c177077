/*
 * Queues log records from any caller and hands them, one at a time and in order, to a writer on a
 * background thread. Callers and that thread share one State under its mutex. `write` appends a
 * record, or counts a drop when the queue already holds `capacity` records. `drain` pops the
 * front, marks `writing`, and calls the writer with the lock released, so callers never wait on
 * the log. `flush` waits on `drained`, which `drain` signals whenever the queue empties after a
 * write. The destructor sets `stopping` and detaches, and the thread still writes out what is
 * queued before it ends.
 */
#include "app/base/JournalSink.h"

#include <QFileInfo>


#include <syslog.h>
#include <systemd/sd-journal.h>

namespace vorlith {

JournalSink::JournalSink(Writer writer, std::size_t capacity) : m_state(std::make_shared<State>())
{
    // A capacity of zero becomes 1, so at least one pending record always fits.
    m_state->capacity = capacity > 0 ? capacity : 1;
    // The thread holds its own share of the State, which keeps it alive after this object goes; an
    // empty writer is replaced by the system one.
    m_thread = std::thread(&JournalSink::drain, m_state, writer ? std::move(writer) : systemWriter());
}

JournalSink::~JournalSink()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // A reader that has stalled must not hold up the process's exit: the thread keeps its
    // own share of the state and ends when the write it is in returns.
    m_thread.detach();
}

void JournalSink::write(const QString& subsystem, const QString& category, const QString& text)
{
    {
        std::lock_guard lock(m_state->mutex);
        // With the default 1024, the 1025th pending record is counted in `dropped` instead of
        // queued.
        if (m_state->queue.size() >= m_state->capacity) {
            m_state->dropped.fetch_add(1);
            return;
        }
        m_state->queue.push_back(Record{subsystem, category, text});
    }
    m_state->wake.notify_one();
}

bool JournalSink::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    // Counting `writing` as pending means a record already popped but still inside the writer
    // keeps `flush` waiting; an idle, empty sink returns true at once.
    return m_state->drained.wait_for(lock, limit, [&] { return m_state->queue.empty() && !m_state->writing; });
}

void JournalSink::drain(std::shared_ptr<State> state, Writer writer)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        if (state->queue.empty())
            return; // stopping, nothing left
        Record record = std::move(state->queue.front());
        state->queue.pop_front();
        // Stays true while the lock is dropped, so `flush` cannot see an empty queue between the
        // pop and the write's end.
        state->writing = true;
        lock.unlock();
        writer(record);
        lock.lock();
        state->writing = false;
        // `flush` needs both an empty queue and `writing` false, which was set just above.
        if (state->queue.empty())
            state->drained.notify_all();
    }
}

JournalSink::Writer JournalSink::systemWriter()
{
    // The socket is looked for once, when the writer is made.
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        return [](const Record& record) {
            const QByteArray message = "MESSAGE=" + record.text.toUtf8();
            const QByteArray identifier = "SYSLOG_IDENTIFIER=" + record.subsystem.toUtf8();
            const QByteArray category = "VORLITH_CATEGORY=" + record.category.toUtf8();
            const QByteArray priority = "PRIORITY=" + QByteArray::number(LOG_NOTICE);
            // Each field goes through "%s", so a percent sign in the text is not read as a format;
            // the list ends with nullptr.
            sd_journal_send("%s", message.constData(), "%s", identifier.constData(), "%s", category.constData(), "%s",
                            priority.constData(), nullptr);
        };
    }
    // openlog keeps the pointer: the identifier is a literal that lives for the process.
    openlog(Diagnostics::subsystem, LOG_PID | LOG_NDELAY, LOG_USER);
    return [](const Record& record) {
        const QByteArray bytes = ("[" + record.category + "] " + record.text).toUtf8();
        syslog(LOG_NOTICE, "%s", bytes.constData());
    };
}

} // namespace vorlith
