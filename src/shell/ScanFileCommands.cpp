/*
 * Puts the scan file commands into the File menu and carries them out. Open and Compare hand a
 * read function to the window's ScanJob, which runs it on the worker and brings the result back
 * through ScanJob::opened to `opened`, which shows the tree and writes the status line. A
 * comparison's earlier scan comes back through a shared slot (m_readingEarlier) the job fills;
 * `opened` keeps it in m_earlier beside m_later, so Hide Removed can make the comparison again
 * without reading the file. scanEdited drops both once the scan shown changes in place. Save
 * writes on the window's own thread behind the wait dialog.
 */
#include "ScanFileCommands.h"

#include "RangeStatistics.h"
#include "ScanCompare.h"
#include "ScanCounts.h"
#include "ScanFileWriter.h"
#include "ScanMerge.h"
#include "TFolvaneCtrl.h"
#include "TFormMain.h"
#include "TWaitForm.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>

#include <utility>
#include <vector>

namespace {

const QString FileFilter = QStringLiteral("Scan files (*.json *.json.gz *.gz);;All files (*)");

} // namespace

ScanFileCommands::ScanFileCommands(TFormMain &window, QMenu *file, QAction *before)
    : QObject(&window), m_window(window)
{
    actOpen = new QAction(QStringLiteral("Open &Scan..."), this);
    actOpen->setToolTip(QStringLiteral("Open scan files saved by Folvane, ncdu or gdu (several are merged)"));
    actCompare = new QAction(QStringLiteral("&Compare With..."), this);
    actCompare->setToolTip(QStringLiteral("Compare the scan shown with an earlier scan file"));
    actSave = new QAction(QStringLiteral("Sa&ve Scan..."), this);
    actSave->setToolTip(QStringLiteral("Save the scan shown as a scan file (.json, .json.gz)"));
    actHideRemoved = new QAction(QStringLiteral("&Hide Removed Entries"), this);
    actHideRemoved->setCheckable(true);
    actHideRemoved->setToolTip(QStringLiteral("In a comparison, leave out what only the earlier scan has"));
    file->insertAction(before, actOpen);
    file->insertAction(before, actCompare);
    file->insertAction(before, actHideRemoved);
    file->insertAction(before, actSave);
    // The separator goes before `before` too, so the four commands stand as one group ahead of it.
    file->insertSeparator(before);

    connect(actOpen, &QAction::triggered, this, [this] {
        const QStringList paths =
            QFileDialog::getOpenFileNames(&m_window, QStringLiteral("Open Scan"), QString(), FileFilter);
        if (!paths.isEmpty())
            OpenScans(paths);
    });
    connect(actCompare, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            &m_window, QStringLiteral("Compare With an Earlier Scan"), QString(), FileFilter);
        if (!path.isEmpty())
            CompareWith(path);
    });
    connect(actSave, &QAction::triggered, this, [this] {
        // Ctrl is made when the window is first shown; with no scan shown no dialog opens.
        if (!m_window.Ctrl || !m_window.Ctrl->Scan())
            return;
        const QString path = QFileDialog::getSaveFileName(
            &m_window, QStringLiteral("Save Scan"), QStringLiteral("scan.json.gz"), FileFilter);
        if (path.isEmpty())
            return;
        const QString problem = SaveScan(path);
        if (!problem.isEmpty())
            m_window.showProblem(problem);
    });
    connect(actHideRemoved, &QAction::toggled, this, [this] {
        // Made again only while the scan shown is the comparison made here, its earlier scan is
        // still kept and the worker is idle; otherwise the check only applies to the next
        // comparison. Passing m_earlier makes compare skip reading the file.
        if (m_stored && m_window.Ctrl->Scan() == m_stored && m_earlier && !m_window.worker().isRunning()) {
            m_reading = QStringLiteral("the comparison");
            compare(m_later, m_earlier);
        }
    });
    // One slot for both: opening files and comparing with one end in `opened`.
    connect(&m_window.scanJob(), &ScanJob::opened, this, &ScanFileCommands::opened);
}

ScanFileOptions ScanFileCommands::readOptions() const
{
    ScanFileOptions options;
    // Read here, on the window's thread, before a job starts, since the job's function runs on the
    // worker; Ctrl must exist.
    options.countHardLinksOnce = m_window.actCountLinksOnce->isChecked();
    options.ranges = BoundsOf(m_window.Ctrl->ranges());
    return options;
}

bool ScanFileCommands::showsStoredScan() const
{
    // False before Ctrl exists and once another scan is shown.
    return m_stored && m_window.Ctrl && m_window.Ctrl->Scan() == m_stored && !m_stored->hasIdentities();
}

void ScanFileCommands::scanEdited()
{
    // With both null the Hide Removed handler's check fails, so a comparison shown after an edit
    // is left as it is.
    m_earlier = nullptr;
    m_later = nullptr;
}

QString ScanFileCommands::SaveScan(const QString &path)
{
    const std::shared_ptr<const CatalogTree> tree = m_window.Ctrl ? m_window.Ctrl->Scan() : nullptr;
    if (!tree)
        return QStringLiteral("There is no scan to save");
    // Save has no job: the file is written on this thread while the dialog shows, with no Cancel.
    m_window.WaitForm->SetWaitText(QStringLiteral("Saving %1").arg(path));
    m_window.WaitForm->ShowWait(true, false);
    const QString error = WriteScanFile(*tree, QFile::encodeName(path));
    m_window.WaitForm->ShowWait(false, false);
    if (!error.isEmpty())
        return QStringLiteral("%1 could not be saved: %2").arg(path, error);
    m_window.SB->setText(QStringLiteral("Saved the scan as %1").arg(path));
    return QString();
}

void ScanFileCommands::OpenScans(const QStringList &paths)
{
    // Worker busy or no file chosen: nothing happens and nothing is said.
    if (m_window.worker().isRunning() || paths.isEmpty())
        return;
    const ScanFileOptions options = readOptions();
    // No slot for an earlier scan, so `opened` finds none and drops m_later too.
    m_readingEarlier = nullptr;
    m_reading = paths.size() == 1 ? paths.front() : QStringLiteral("%1 scan files").arg(paths.size());
    m_window.WaitForm->SetWaitText(QStringLiteral("Opening %1").arg(m_reading));
    m_window.WaitForm->ShowWait(true, true);
    // Paths and options are copied into the function, which runs on the worker; `own` adds the
    // worker's cancel flag.
    m_window.scanJob().startReading([paths, options](const std::atomic<bool> *cancel) {
        ScanFileOptions own = options;
        own.cancel = cancel;
        std::vector<MergedScan> scans;
        for (const QString &path : paths) {
            const QByteArray file = QFile::encodeName(path);
            ScanFileResult read = ReadScanFile(file, own);
            // One file: its result goes back as read, error and all. Several: the first that
            // cannot be read ends the job with its error and nothing is merged.
            if (!read.tree || paths.size() == 1)
                return read;
            // Each scan is labelled by its host, its file and its top entry's name for the merge.
            const QByteArray top = read.tree->nameBytes(read.tree->top()).toByteArray();
            scans.push_back({read.tree, ScanLabel(read.metadata.hostname, file, top)});
        }
        ScanFileResult merged;
        merged.tree = MergeScans(std::move(scans), own.ranges);
        return merged;
    });
}

void ScanFileCommands::CompareWith(const QString &path)
{
    const std::shared_ptr<const CatalogTree> later = m_window.Ctrl ? m_window.Ctrl->Scan() : nullptr;
    // No scan shown or the worker busy: nothing happens. A null earlier scan makes compare read
    // the file m_reading names.
    if (m_window.worker().isRunning() || !later)
        return;
    m_reading = path;
    m_window.WaitForm->SetWaitText(QStringLiteral("Comparing with %1").arg(path));
    compare(later, nullptr);
}

// Compares `later` with `earlier`, or with the scan file m_reading names when there
// is none yet, on the scan thread.
void ScanFileCommands::compare(
    const std::shared_ptr<const CatalogTree> &later, const std::shared_ptr<const CatalogTree> &earlier)
{
    const ScanFileOptions options = readOptions();
    const bool hide = actHideRemoved->isChecked();
    const QString path = m_reading;
    // The slot is held both here and in the job's function, so the tree the worker reads lives on
    // after the function ends.
    auto readInto = std::make_shared<std::shared_ptr<CatalogTree>>();
    m_readingEarlier = readInto;
    m_later = later;
    m_window.WaitForm->ShowWait(true, true);
    // The scans are only read meanwhile: the window changes a scan on its own thread,
    // and not while a job runs.
    m_window.scanJob().startReading([=](const std::atomic<bool> *cancel) {
        ScanFileOptions own = options;
        own.cancel = cancel;
        ScanFileResult compared;
        if (earlier) {
            compared.tree = CompareScans(*later, *earlier, {hide, own.ranges});
            *readInto = std::const_pointer_cast<CatalogTree>(earlier);
            return compared;
        }
        ScanFileResult read = ReadScanFile(QFile::encodeName(path), own);
        // A file that cannot be read returns its error or cancel; the slot stays empty.
        if (!read.tree)
            return read;
        *readInto = read.tree;
        compared.tree = CompareScans(*later, *read.tree, {hide, own.ranges});
        return compared;
    });
}

void ScanFileCommands::opened(const ScanFileResult &result, double seconds)
{
    m_window.WaitForm->ShowWait(false, false);
    // The job has ended: what it read is there to take.
    const std::shared_ptr<std::shared_ptr<CatalogTree>> earlier = std::exchange(m_readingEarlier, nullptr);
    // On failure the window keeps what it showed: a cancel is a status line, anything else a
    // message box.
    if (!result.tree) {
        if (result.cancelled)
            m_window.SB->setText(QStringLiteral("Cancelled: %1 is not shown").arg(m_reading));
        else
            m_window.showProblem(result.error);
        emit done();
        return;
    }
    // A comparison keeps both its scans; an opened file keeps neither.
    m_earlier = earlier ? *earlier : nullptr;
    if (!m_earlier)
        m_later = nullptr;
    // The tree showsStoredScan compares with the one shown.
    m_stored = result.tree;
    m_window.Ctrl->ShowScan(result.tree);
    const QLocale locale;
    // For instance "Opened scan.json.gz in 1.23 s: ..., 1,234,567 bytes", the figures in the
    // user's locale.
    QString text = QStringLiteral("%1 in %2 s: %3, %4 bytes")
                       .arg(m_reading, locale.toString(seconds, 'f', 2), CountsText(CountScan(*result.tree)),
                           locale.toString(qulonglong(result.tree->node(result.tree->top()).size)));
    if (const ScanComparison *c = result.tree->comparison())
        text = QStringLiteral("Compared with ") + text
            + QStringLiteral(", %1 bytes since").arg(locale.toString(qlonglong(c->sizeChange[0])));
    else
        text = QStringLiteral("Opened ") + text;
    m_window.SB->setText(text);
    emit m_window.scanShown();
    // done is emitted on every path out of this slot, failure included.
    emit done();
}
