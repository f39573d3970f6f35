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
    const QPointer<TreeWorker> self(this);
    return [self](std::uint64_t entries, const QByteArray &folder) {
        const QString text = QString::fromUtf8(folder);
        QMetaObject::invokeMethod(
            self.data(),
            [self, entries, text] {
                if (self)
                    emit self->progress(entries, text);
            },
            Qt::QueuedConnection);
    };
}
