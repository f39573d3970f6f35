#pragma once

#include "CatalogTree.h"

#include <QWidget>

class FlatListView;
class QSplitter;
class TFolvaneCtrl;
class TreemapLegend;
class TreemapView;

// The Treemap tab: a tool bar (save the picture as PNG) over a splitter that holds the
// treemap of the current node with the key to its colours under it, and the current
// folder's list beside it.
class TreemapPage : public QWidget
{
    Q_OBJECT
public:
    explicit TreemapPage(QWidget *parent = nullptr);

    TreemapView *view() const { return m_view; }
    TreemapLegend *legend() const { return m_legend; }
    // The current folder's list: the window gives it the model of its current-folder
    // list and hands it to the controller as Controls::TreemapList.
    FlatListView *list() const { return m_list; }
    QSplitter *splitter() const { return m_splitter; }

    // The treemap follows the controller's current node, coloured as its Type of
    // Files chart and keyed by the legend. A click on a tile selects the entry in the
    // Total Tree and the lists, and in the list beside the treemap the entry or, for
    // one deeper down, the folder that holds it; a row chosen in that list is
    // outlined in the treemap and selected in the Total Tree. A double click opens a
    // folder, Up goes up; an edit of the scan stops the drawing before it starts.
    // Call once the list has its model.
    void bind(TFolvaneCtrl *ctrl);

private:
    void tileClicked(NodeIndex node);
    void listChose();

    TreemapView *m_view;
    TreemapLegend *m_legend;
    FlatListView *m_list;
    QSplitter *m_splitter;
    TFolvaneCtrl *m_ctrl = nullptr;
    bool m_following = false; // the list's selection is being set from a tile click
};
