// The side facts of a tree's nodes (hard links, unreadable folders, identities, a
// comparison's sizes) through every path that copies or rebuilds a tree.

#include "CatalogFields.h"
#include "Fixture.h"
#include "RollUp.h"
#include "RunAsNobody.h"
#include "SampleTree.h"
#include "ScanCompare.h"
#include "ScanFileTrees.h"
#include "ScanMerge.h"
#include "TreeComparison.h"
#include "TreeCopy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

// Bits that select which facts factsOf writes; AllFacts is 1 + 2 + 4 + 8 + 16 = 31.
enum Fact : unsigned {
    Links = 1,
    Mark = 2, // a folder marked unreadable
    Reason = 4, // and why
    Identity = 8,
    Comparison = 16,
    AllFacts = 31,
};

// The facts of every entry below `root`, by path below it, as far as `kept` asks.
std::map<QByteArray, std::string> factsOf(const CatalogTree &tree, NodeIndex root, unsigned kept)
{
    // Keyed by path, so two trees compare regardless of their node indices or walk order.
    std::map<QByteArray, std::string> facts;
    // Used as a stack, so entries come off depth first. The root's path is empty, and a child's
    // path is its parent's plus '/' and its own name.
    std::vector<std::pair<NodeIndex, QByteArray>> pending {{root, QByteArray()}};
    while (!pending.empty()) {
        const auto [n, path] = pending.back();
        pending.pop_back();
        std::string text;
        const HardLink *link = tree.hardLink(n);
        if ((kept & Links) && link)
            text += " link " + std::to_string(link->device) + ':' + std::to_string(link->inode) + " of "
                + std::to_string(link->links);
        if ((kept & Mark) && tree.unreadableError(n) != 0)
            text += " unreadable";
        if ((kept & Reason) && tree.unreadableError(n) != 0)
            text += " for " + std::to_string(tree.unreadableError(n));
        if ((kept & Identity) && tree.identity(n).known())
            text += " inode " + std::to_string(tree.identity(n).inode);
        // Comparison facts are written even when empty, as two field texts after " change ", so a
        // comparison gained or lost changes the string.
        if (kept & Comparison)
            text += " change " + tree.fieldText(n, SizeChange).toStdString() + ' '
                + tree.fieldText(n, Change).toStdString();
        facts[path] = text;
        for (std::uint32_t r = 0; r < tree.childCount(n); ++r) {
            const NodeIndex c = tree.child(n, r);
            const QByteArray name = tree.nameBytes(c).toByteArray();
            pending.emplace_back(c, path.isEmpty() ? name : path + '/' + name);
        }
    }
    return facts;
}

// The size of the tree below `root` as a scan file of it counts it with each file of
// several links counted once.
std::uint64_t linksOnceTotal(const CatalogTree &tree)
{
    // The tree goes through scan text and back with each multi-linked file counted once; a failed
    // read gives 0.
    ScanFileOptions options;
    options.countHardLinksOnce = true;
    const ScanFileResult read = ReadScanText(ScanFileText(tree), options);
    return read.tree ? read.tree->node(0).size : 0;
}

std::string describe(const std::map<QByteArray, std::string> &facts)
{
    std::string text;
    for (const auto &[path, fact] : facts)
        text += "  " + (path.isEmpty() ? std::string("(top)") : path.toStdString()) + ":" + fact + '\n';
    return text;
}

// A copy of `from` made entry by entry (what merging and comparing do).
std::shared_ptr<CatalogTree> copyOf(const CatalogTree &from)
{
    // The top is copied as node data with its child links cleared, because CopyEntry adds the
    // children again; copyFacts carries over the top's facts.
    auto to = std::make_shared<CatalogTree>();
    to->addTop(from.nameBytes(0).toByteArray());
    to->node(0) = from.node(0);
    to->node(0).firstChild = NoNode;
    to->node(0).childCount = 0;
    to->copyFacts(0, from, 0);
    // Breadth first, pairing each source entry with its copy; only entries that have children are
    // queued.
    std::deque<std::pair<NodeIndex, NodeIndex>> pending {{0, 0}};
    while (!pending.empty()) {
        const auto [source, copy] = pending.front();
        pending.pop_front();
        for (std::uint32_t r = 0; r < from.childCount(source); ++r) {
            const NodeIndex child = from.child(source, r);
            const NodeIndex made = CopyEntry(*to, copy, from, child);
            if (from.childCount(child) > 0)
                pending.emplace_back(child, made);
        }
    }
    FinishShares(*to, std::nullopt);
    return to;
}

std::shared_ptr<CatalogTree> throughScanFile(const CatalogTree &tree)
{
    return ReadScanText(ScanFileText(tree)).tree;
}

struct Trees
{
    QByteArray top;
    std::shared_ptr<CatalogTree> later; // a scan of `top`
    std::shared_ptr<CatalogTree> earlier; // before a file grew and one was added
};

// What a path gives: the tree and the node that stands for the scanned top in it.
struct Outcome
{
    std::shared_ptr<const CatalogTree> tree;
    // Stays 0 for trees whose top is the scanned folder; the merge paths set it to 1.
    NodeIndex root = 0;
};

// Everything inside runs as nobody, so that the closed folders cannot be read; what
// fails is printed and counted.
int checkEveryPath(const Fixture &fx)
{
    // earlier is scanned before new is added and plain goes from 10 to 50 bytes, so the comparison
    // sees one added file and one grown file.
    Trees t {fx.at("top"), nullptr, CompleteScan(fx.at("top"))};
    fx.makeFile("top/b/new", 30);
    fx.makeFile("top/b/plain", 50);
    t.later = CompleteScan(t.top);
    // Each call compares afresh, so a path that edits its tree changes neither another path's tree
    // nor the reference.
    const auto compared = [&t] { return CompareScans(*t.later, *t.earlier); };
    const auto merged = [&t](std::shared_ptr<const CatalogTree> tree) {
        std::vector<MergedScan> scans;
        scans.push_back({std::move(tree), "vm:/srv/one"});
        // In the merged tree, the scanned top sits below a new top at node 1.
        return Outcome {MergeScans(std::move(scans), std::nullopt), 1};
    };
    const auto refreshed = [&t, &compared](const QByteArray &relative) {
        auto tree = compared();
        auto fresh = CompleteScan(relative.isEmpty() ? t.top : t.top + '/' + relative);
        // The folder at relative is swapped for a new scan of the same folder on disk; an empty
        // relative means the top.
        tree->replaceFolder(NodeAtPath(*tree, relative), *fresh);
        return Outcome {tree};
    };

    struct Path
    {
        const char *name;
        std::function<Outcome()> run;
        bool fromComparison; // the facts to keep are the compared tree's, else the scan's
        unsigned kept;
        // Where a new scan replaced the entries: below it they have no comparison.
        std::optional<QByteArray> freshBelow = std::nullopt;
        QByteArray gone = {}; // an entry the path takes out
    };
    // The scan-file paths keep only links and marks, merge drops identities, and compare is
    // checked against the plain later scan, which has no comparison to match.
    const Path paths[] = {
        {"scan", [&] { return Outcome {CompleteScan(t.top)}; }, false, AllFacts},
        {"compare", [&] { return Outcome {compared()}; }, false, AllFacts & ~Comparison},
        {"refresh a folder", [&] { return refreshed("a"); }, true, AllFacts, "a/"},
        {"refresh the top", [&] { return refreshed(""); }, true, AllFacts, ""},
        {"remove an entry",
            [&] {
                auto tree = compared();
                tree->removeEntries({NodeAtPath(*tree, "b/empty")});
                return Outcome {tree};
            },
            true, AllFacts, std::nullopt, "b/empty"},
        {"merge", [&] { return merged(compared()); }, true, AllFacts & ~Identity},
        {"copy", [&] { return Outcome {copyOf(*compared())}; }, true, AllFacts},
        {"scan file", [&] { return Outcome {throughScanFile(*compared())}; }, true, Links | Mark},
        {"merge, then scan file",
            [&] {
                const Outcome m = merged(throughScanFile(*t.later));
                auto read = throughScanFile(*m.tree);
                // The merged scanned top is the first child of the read tree's top, and a failed
                // read yields NoNode.
                return Outcome {read, read ? read->child(0, 0) : NoNode};
            },
            false, Links | Mark},
        {"compare, then scan file",
            [&] { return Outcome {throughScanFile(*CompareScans(*throughScanFile(*t.later), *t.earlier))}; },
            false, Links | Mark},
    };

    int failed = 0;
    const auto fail = [&failed](const std::string &what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++failed;
    };
    // The fixture is as planned: three files of several links, two closed folders.
    const CatalogTree &later = *t.later;
    // Five entries share three files: one and one-again, shared and shared-too, and outward, which
    // links to outside. The closed folders are a/closed and locked.
    if (later.hardLinks().size() != 5 || later.unreadableFolders().size() != 2)
        fail("the scan has " + std::to_string(later.hardLinks().size()) + " hard links and "
            + std::to_string(later.unreadableFolders().size()) + " unreadable folders");
    // Every path must count the same bytes, with links counted once, as the later scan does.
    const std::uint64_t total = linksOnceTotal(later);
    // Paths marked fromComparison take their expected facts from this separate comparison.
    const auto reference = compared();
    for (const Path &path : paths) {
        Outcome outcome;
        // A path that throws is counted and skipped, so the remaining paths still run.
        try {
            outcome = path.run();
        } catch (const std::exception &e) {
            fail(std::string(path.name) + ": threw " + e.what());
            continue;
        }
        if (!outcome.tree || outcome.root == NoNode) {
            fail(std::string(path.name) + ": no tree");
            continue;
        }
        std::map<QByteArray, std::string> expected =
            factsOf(path.fromComparison ? *reference : later, 0, path.kept);
        const std::map<QByteArray, std::string> found = factsOf(*outcome.tree, outcome.root, path.kept);
        if (!path.gone.isEmpty())
            expected.erase(path.gone);
        // Below a fresh scan, the expected text keeps what precedes " change " and ends with two
        // empty comparison fields. For the top refresh this applies to every entry but the top
        // itself; for "a/" it applies only to entries under a, not to a.
        for (auto &[entry, fact] : expected) {
            if (path.freshBelow && !entry.isEmpty() && entry.startsWith(*path.freshBelow))
                fact = fact.substr(0, fact.find(" change ")) + " change  ";
        }
        if (found != expected)
            fail(std::string(path.name) + ": the facts are\n" + describe(found) + "rather than\n"
                + describe(expected));
        const std::uint64_t after = linksOnceTotal(*outcome.tree);
        if (after != total)
            fail(std::string(path.name) + ": counting links once gives " + std::to_string(after)
                + " bytes rather than " + std::to_string(total));
    }
    return failed;
}

TEST(NodeFacts, EveryPathKeepsHardLinksUnreadableFoldersIdentitiesAndComparisons)
{
    Fixture fx;
    fx.makeFile("outside", 4000); // linked from inside the scanned tree
    fx.makeFolder("top");
    fx.makeFolder("top/a");
    fx.makeFolder("top/b");
    fx.makeFile("top/a/one", 1000);
    // one and one-again share an inode inside a, shared and shared-too span a and b, and outward
    // links to a file outside the scanned top.
    ASSERT_EQ(::link(fx.at("top/a/one").constData(), fx.at("top/a/one-again").constData()), 0);
    fx.makeFile("top/a/shared", 2000);
    ASSERT_EQ(::link(fx.at("top/a/shared").constData(), fx.at("top/b/shared-too").constData()), 0);
    ASSERT_EQ(::link(fx.at("outside").constData(), fx.at("top/b/outward").constData()), 0);
    fx.makeFile("top/b/empty", 0);
    fx.makeFile("top/b/plain", 10);
    fx.makeFolder("top/a/closed");
    fx.makeFile("top/a/closed/secret", 100);
    // The chmods below leave a/closed and locked to their owner alone, so nobody cannot read them.
    // They also open the chain down to top/b to everyone, so nobody can scan it and add files, and
    // make plain writable so it can be rewritten larger.
    fx.makeFolder("top/locked");
    ::chmod(fx.at("top/a/closed").constData(), 0700);
    ::chmod(fx.at("top/locked").constData(), 0700);
    ::chmod(fx.path().constData(), 0777);
    ::chmod(fx.at("top").constData(), 0777);
    ::chmod(fx.at("top/a").constData(), 0777);
    ::chmod(fx.at("top/b").constData(), 0777);
    ::chmod(fx.at("top/b/plain").constData(), 0666);

    // The check runs as nobody and returns 0 for success, 1 when any path failed and 2 for an
    // exception; a negative status means privileges could not be dropped.
    const int status = RunAsNobody([&fx] {
        try {
            return checkEveryPath(fx) == 0 ? 0 : 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    });
    if (status < 0)
        GTEST_SKIP() << "cannot drop privileges to the user nobody here";
    EXPECT_EQ(status, 0) << "a path lost or changed a fact (printed above)";
}

} // namespace
