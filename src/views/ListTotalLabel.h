#pragma once

#include "NodeRows.h"

#include <QLabel>
#include <QString>

class NodeListModel;

// The line under a drill-down list that totals its rows, "Total: 19 files, 16.99 MB":
// it follows the list's model whenever its rows are replaced (a sort changes no total).
class ListTotalLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ListTotalLabel(NodeListModel *model, QWidget *parent = nullptr);

    // The line for `rows`: their number and the sum of their sizes.
    static QString totalText(const NodeRows &rows);

private:
    void follow();

    NodeListModel *m_model;
};
