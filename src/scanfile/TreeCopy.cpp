/*
 * Copies one entry into another tree as a new, childless node below `parent`.
 */
#include "TreeCopy.h"

NodeIndex CopyEntry(
    CatalogTree &to, NodeIndex parent, const CatalogTree &from, NodeIndex node, QByteArrayView name)
{
    const QByteArrayView own = name.isNull() ? from.nameBytes(node) : name;
    const NodeIndex copy = to.appendChild(parent, own.data(), std::size_t(own.size()));
    CatalogNodeData &d = to.node(copy);
    const CatalogNodeData &s = from.node(node);
    // The whole node is overwritten from the source, so the name position appendChild gave the
    // copy is saved first and put back.
    const std::uint64_t nameOffset = d.nameOffset();
    const std::uint16_t nameLength = d.nameLength;
    d = s;
    d.parent = parent;
    d.firstChild = NoNode;
    d.childCount = 0;
    d.subtreeCount = 1;
    d.setNameOffset(nameOffset);
    d.nameLength = nameLength;
    to.copyFacts(copy, from, node);
    return copy;
}
