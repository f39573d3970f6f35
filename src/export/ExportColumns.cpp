/*
 * Turns a configuration's column catalogue into the columns a table export writes and the problems
 * to report about them. ExportColumnsFor takes the visible names and then lets CompleteColumns add
 * the comparison fields for a compared tree. The text for unreadable entries comes first in the
 * problems, and CompleteColumns' problems follow it.
 */
#include "ExportColumns.h"

#include "CatalogFields.h"

#include "ConfigError.h"

QStringList GetExportColumns(const TXMLNodesType &nodes, QString *problem)
{
    QStringList columns;
    QStringList problems;
    const int count = nodes.count();
    for (int i = 0; i < count; ++i) {
        const TXMLNodeType node = nodes.node(i);
        try {
            if (node.visible())
                columns.append(node.name());
        } catch (const ConfigError &error) {
            // A failing entry only loses its column; the loop goes on so every unreadable entry's
            // reason is gathered.
            problems.append(error.message());
        }
    }
    if (problem)
        *problem = problems.join(u'\n');
    return columns;
}

QStringList UnknownColumnProblems(const TXMLNodesType &nodes)
{
    QStringList problems;
    for (int i = 0; i < nodes.count(); ++i) {
        try {
            const QString name = nodes.node(i).name();
            if (!FieldOfColumn(name))
                problems.append(UnknownColumnProblem(name));
        } catch (const ConfigError &) {
            // An entry that cannot be read is reported where its columns are read.
        }
    }
    return problems;
}

QString ExportTitleOf(const QString &path)
{
    // With no '/', lastIndexOf gives -1 and mid(0) keeps the whole path; "a.b.c" is cut at its
    // first dot, giving "a".
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

void AddComparisonColumns(QStringList &columns, const CatalogTree &tree)
{
    // The problems CompleteColumns returns are dropped here; ExportColumnsFor keeps them.
    CompleteColumns(columns, tree.comparison() != nullptr);
}

ExportColumnList ExportColumnsFor(const TXMLNodesType &nodes, const CatalogTree &tree)
{
    ExportColumnList list;
    QString problem;
    list.columns = GetExportColumns(nodes, &problem);
    if (!problem.isEmpty())
        list.problems.append(problem);
    list.problems += CompleteColumns(list.columns, tree.comparison() != nullptr);
    return list;
}
