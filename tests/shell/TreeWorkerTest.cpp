// The tree's worker: one piece of work at a time whichever job starts it, its result
// back on the owner's thread, cancel seen by the work, nothing delivered to a job
// that is gone.

#include "TreeWorker.h"
#include "RemovalJob.h"
#include "ScanJob.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Work that runs until it is let go or cancelled; whether it was cancelled.
struct HeldWork
{
    std::shared_ptr<std::atomic<bool>> letGo = std::make_shared<std::atomic<bool>>(false);

    auto operator()() const
    {
        return [letGo = letGo](const std::atomic<bool> *cancel) {
            while (!letGo->load() && !cancel->load())
                QThread::msleep(1);
            return cancel->load();
        };
    }
};

TEST(TreeWorkerTest, RunsOneWorkAtATimeForEveryJobOfTheTree)
{
    TreeWorker worker;
    ScanJob scans(worker);
    RemovalJob removals(worker);
    QObject other;
    HeldWork held;
    std::optional<bool> delivered;
    const QThread *deliveredOn = nullptr;
    ASSERT_TRUE(worker.start(&other, QStringLiteral("Busy"), held(), [&](bool cancelled, double) {
        delivered = cancelled;
        deliveredOn = QThread::currentThread();
    }));
    EXPECT_EQ(worker.busyText(), QStringLiteral("Busy"));
    EXPECT_TRUE(worker.isRunning(&other));
    EXPECT_FALSE(scans.isRunning());
    // Whichever job asks, nothing else starts meanwhile.
    EXPECT_FALSE(scans.start("/"));
    EXPECT_FALSE(removals.start(nullptr, {}, false, false, {}));
    EXPECT_FALSE(worker.start(&other, QString(), held(), [](bool, double) {}));
    held.letGo->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 10000));
    EXPECT_FALSE(*delivered);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(worker.busyText().isEmpty());

    // Cancel reaches the work; the next work starts once the last was delivered.
    delivered.reset();
    HeldWork second;
    ASSERT_TRUE(
        worker.start(&other, QString(), second(), [&](bool cancelled, double) { delivered = cancelled; }));
    worker.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 10000));
    EXPECT_TRUE(*delivered);
}

TEST(TreeWorkerTest, AJobGoneBeforeItsResultIsHandedNothing)
{
    TreeWorker worker;
    auto job = std::make_unique<QObject>();
    HeldWork held;
    bool delivered = false;
    ASSERT_TRUE(worker.start(job.get(), QString(), held(), [&](bool, double) { delivered = true; }));
    job.reset();
    held.letGo->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker.isRunning(); }, 10000));
    EXPECT_FALSE(delivered);
    // The worker is free again.
    EXPECT_TRUE(worker.start(&worker, QString(), HeldWork {}(), [](bool, double) {}));
    worker.cancel();
}

} // namespace
