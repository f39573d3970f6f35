#pragma once

#include "Descriptor.h"
#include "FolderScanner.h"
#include "ScanFileReader.h"
#include "TreeWorker.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Scans and scan file reads on the tree's worker, so the window keeps answering while
// a million entries are read. Progress and the result arrive as signals on the thread
// that owns the job; a scan can be cancelled and keeps what it read.
class ScanJob : public QObject
{
    Q_OBJECT
public:
    explicit ScanJob(TreeWorker &worker, QObject *parent = nullptr);

    // Scans with `options` (their progress and cancel are the job's own): the folder
    // at `folderPath`, or the folder `opened` when given (named `folderPath`). False
    // while the worker runs other work.
    bool start(const QByteArray &folderPath, ScanOptions options = {},
        std::shared_ptr<const Descriptor> opened = nullptr);
    // Runs `read` on the worker instead of a scan (opening scan files, comparing with
    // one), with the worker's cancel flag; `opened` brings its result back.
    bool startReading(std::function<ScanFileResult(const std::atomic<bool> *cancel)> read);
    void cancel();
    bool isRunning() const { return m_worker.isRunning(this); }

signals:
    void progress(quint64 entries, const QString &folder);
    void finished(const ScanResult &result, double seconds);
    void opened(const ScanFileResult &result, double seconds);

private:
    TreeWorker &m_worker;
};
