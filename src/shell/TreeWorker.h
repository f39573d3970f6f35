#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

// The one thread that works on a window's tree: a scan, a refresh, a scan file read,
// a removal. Every job of one tree starts its work here, so one runs at a time: a
// start while another runs is refused. The work gets a cancel flag and may report
// progress; its result is handed back on the thread that owns the worker, once the
// work's thread has ended. Has no widgets.
class TreeWorker : public QObject
{
    Q_OBJECT
public:
    explicit TreeWorker(QObject *parent = nullptr);
    ~TreeWorker() override; // cancels the running work and waits for it

    bool isRunning() const { return m_thread.joinable(); }
    // Whether the running work is one `job` started.
    bool isRunning(const QObject *job) const { return isRunning() && m_job == job; }
    // What the running work is, as the window says it ("A scan is running"); empty
    // when none runs.
    QString busyText() const { return isRunning() ? m_busy : QString(); }
    // Asks the running work to stop; work that is not to stop halfway ignores it.
    void cancel();

    // Runs `work(cancel)` on the worker's thread for `job` (said as `busy`), timed, and
    // `deliver(result, seconds)` on the owner's thread once it ended, unless `job` is
    // gone by then. False, and nothing runs, while other work runs.
    template <typename Work, typename Deliver>
    bool start(QObject *job, const QString &busy, Work work, Deliver deliver);

    // A progress report for the work: `progress`, which receivers on the owner's
    // thread take queued.
    std::function<void(std::uint64_t entries, const QByteArray &folder)> progressReport();

signals:
    void progress(quint64 entries, const QString &folder);

private:
    void join();

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    const QObject *m_job = nullptr;
    QString m_busy;
};

template <typename Work, typename Deliver>
bool TreeWorker::start(QObject *job, const QString &busy, Work work, Deliver deliver)
{
    if (isRunning())
        return false;
    m_job = job;
    m_busy = busy;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const QPointer<TreeWorker> self(this);
    const QPointer<QObject> owner(job);
    m_thread = std::thread(
        [self, owner, cancel = m_cancel, work = std::move(work), deliver = std::move(deliver)]() mutable {
            const auto started = std::chrono::steady_clock::now();
            auto result = work(static_cast<const std::atomic<bool> *>(cancel.get()));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            QMetaObject::invokeMethod(
                self.data(),
                [self, owner, deliver = std::move(deliver), result = std::move(result), seconds] {
                    if (!self)
                        return;
                    self->join();
                    if (owner)
                        deliver(result, seconds);
                },
                Qt::QueuedConnection);
        });
    return true;
}
