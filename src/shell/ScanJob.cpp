/*
 * Runs scans and scan file reads as jobs on the shared TreeWorker, each started with this object
 * as owner and the same busy text. Results come back as finished for a scan and opened for a read.
 * Progress is passed on only while this job is the worker's running one, so other work's progress
 * is never shown as a scan's.
 */
#include "ScanJob.h"

namespace {

const QString Scanning = QStringLiteral("A scan is running");

} // namespace

ScanJob::ScanJob(TreeWorker &worker, QObject *parent) : QObject(parent), m_worker(worker)
{
    connect(&m_worker, &TreeWorker::progress, this, [this](quint64 entries, const QString &folder) {
        if (isRunning())
            emit progress(entries, folder);
    });
}

bool ScanJob::start(
    const QByteArray &folderPath, ScanOptions options, std::shared_ptr<const Descriptor> opened)
{
    // The worker's progress report replaces any the caller set.
    options.progress = m_worker.progressReport();
    return m_worker.start(
        this, Scanning,
        [folderPath, options = std::move(options), opened = std::move(opened)](
            const std::atomic<bool> *cancel) mutable {
            options.cancel = cancel;
            // With `opened` the scan goes through its descriptor; folderPath then only names it.
            return opened ? ScanFolderAt(opened->get(), folderPath, options)
                          : ScanFolder(folderPath, options);
        },
        [this](const ScanResult &result, double seconds) { emit finished(result, seconds); });
}

bool ScanJob::startReading(std::function<ScanFileResult(const std::atomic<bool> *cancel)> read)
{
    return m_worker.start(this, Scanning, std::move(read),
        [this](const ScanFileResult &result, double seconds) { emit opened(result, seconds); });
}

void ScanJob::cancel()
{
    // Only this job's own work is cancelled, never another owner's.
    if (isRunning())
        m_worker.cancel();
}
