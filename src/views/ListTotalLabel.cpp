/*
 * Keeps a selectable label showing how many rows a list model holds and their summed size, written
 * when it is built and again after each model reset.
 */
#include "ListTotalLabel.h"

#include "CellText.h"
#include "NodeListModel.h"

ListTotalLabel::ListTotalLabel(NodeListModel *model, QWidget *parent) : QLabel(parent), m_model(model)
{
    setContentsMargins(6, 2, 6, 2);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(model, &QAbstractItemModel::modelReset, this, &ListTotalLabel::follow);
    follow();
}

QString ListTotalLabel::totalText(const NodeRows &rows)
{
    // A list with no total reads as zero bytes.
    return QStringLiteral("Total: ") + FilesAndSizeText(rows.size(), rows.total.value_or(0.0));
}

void ListTotalLabel::follow()
{
    setText(totalText(m_model->rows()));
}
