/*
 * Builds the Treemap tab and keeps its treemap, colour key and folder list in step with the
 * controller. The constructor lays out a tool bar over a splitter that holds the map, with its key
 * under it, beside the list; bind wires controller signals to the view and the view's signals back
 * to the controller. Tile clicks and list choices both select entries through the controller, with
 * m_following set around each call so that the list selection change it causes is not taken as a
 * fresh list choice.
 */
#include "TreemapPage.h"

#include "CommandIcons.h"
#include "ExportFile.h"
#include "FlatListView.h"
#include "NodeListModel.h"
#include "TFolvaneCtrl.h"
#include "TreemapLegend.h"
#include "TreemapView.h"

#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

TreemapPage::TreemapPage(QWidget *parent)
    : QWidget(parent), m_view(new TreemapView), m_legend(new TreemapLegend), m_list(new FlatListView),
      m_splitter(new QSplitter(Qt::Horizontal))
{
    auto *toolBar = new QToolBar;
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setFixedHeight(40);
    connect(toolBar->addAction(CommandIcon(Command::SaveChart), QStringLiteral("Save as PNG")),
        &QAction::triggered, this, [this] { SavePicture(this, m_view->picture()); });

    auto *map = new QWidget;
    auto *mapLayout = new QVBoxLayout(map);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    mapLayout->addWidget(m_view, 1);
    mapLayout->addWidget(m_legend);

    m_list->setAccessibleName(QStringLiteral("Current folder"));
    m_splitter->addWidget(map);
    m_splitter->addWidget(m_list);
    // Three fifths for the picture, two for the list, as the window grows too.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    // The starting sizes keep the same 3:2 ratio; the splitter scales them to its real width.
    m_splitter->setSizes({300, 200});
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TreemapPage::bind(TFolvaneCtrl *ctrl)
{
    m_ctrl = ctrl;
    // Legend and map take one colour vector, so each tile matches its key; because m_view is the
    // receiver, the connection goes when the view goes.
    connect(ctrl, &TFolvaneCtrl::currentNodeChanged, m_view, [this, ctrl](NodeIndex node) {
        const auto &types = ctrl->statistics().types;
        const std::vector<QRgb> colours = ctrl->TypeColours();
        m_legend->setTypes(types, colours);
        m_view->showTree(ctrl->Scan(), node, TypeRanks(types), colours);
    });
    // The view drops the old scan before the controller changes it.
    connect(ctrl, &TFolvaneCtrl::scanAboutToChange, m_view, &TreemapView::forget);
    connect(m_view, &TreemapView::entryClicked, this, &TreemapPage::tileClicked);
    connect(m_view, &TreemapView::folderOpened, ctrl, &TFolvaneCtrl::ShowEntry);
    connect(m_view, &TreemapView::upRequested, ctrl, &TFolvaneCtrl::GoUp);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TreemapPage::listChose);
}

void TreemapPage::tileClicked(NodeIndex node)
{
    m_following = true;
    m_ctrl->SelectEntry(node);
    // An entry below the current folder's children has no row here: the row of the
    // child that holds it shows where it is.
    const auto *model = static_cast<const NodeListModel *>(m_list->model());
    const NodeRows &rows = model->rows();
    // This only runs when the click left no row selected here and the list shows the same tree as
    // the controller.
    if (m_list->selectionModel()->selectedRows().isEmpty() && rows.tree && rows.tree == m_ctrl->Scan()) {
        const CatalogTree &tree = *rows.tree;
        NodeIndex child = node;
        // This climbs until the parent is the current folder: with current folder C holding D
        // holding F, a click on F stops at D, and a node outside C climbs to NoNode.
        while (child != NoNode && tree.parent(child) != m_ctrl->CurrentNode())
            child = tree.parent(child);
        const auto row = std::find(rows.nodes.begin(), rows.nodes.end(), child);
        if (child != NoNode && row != rows.nodes.end()) {
            const QModelIndex index = model->index(int(row - rows.nodes.begin()), 0);
            m_list->scrollTo(index);
            m_list->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    m_following = false;
}

void TreemapPage::listChose()
{
    if (m_following)
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // No row or several rows chosen clears the outline.
    if (rows.size() != 1) {
        m_view->setChosen(NoNode);
        return;
    }
    const TCatalogNode record =
        static_cast<const NodeListModel *>(m_list->model())->record(rows.first().row());
    // A null record, or one from another tree, leaves the outline as it was.
    if (record.isNull() || record.tree() != m_ctrl->Scan())
        return;
    m_view->setChosen(record.index());
    // The other views show the same choice, so that whichever list the menus act on
    // holds this entry.
    m_following = true;
    m_ctrl->SelectEntry(record.index());
    m_following = false;
}
