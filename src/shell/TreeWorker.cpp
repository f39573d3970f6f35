#include "TreeWorker.h"

TreeWorker::TreeWorker(QObject *parent) : QObject(parent)
{ }

TreeWorker::~TreeWorker()
{
    cancel();
    join();
}

void TreeWorker::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
}

void TreeWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::function<void(std::uint64_t, const QByteArray &)> TreeWorker::progressReport()
{
    // Emitted on the work's thread: the worker outlives the work (its destructor waits
    // for it), and the receivers, on the owner's thread, take the signal queued.
    return [this](std::uint64_t entries, const QByteArray &folder) {
        emit progress(entries, QString::fromUtf8(folder));
    };
}
