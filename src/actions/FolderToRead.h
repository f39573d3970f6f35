#pragma once

#include "CatalogTree.h"
#include "Descriptor.h"

#include <QString>

#include <memory>

// The folder to read again so that the tree shows what is on disk at `node`: the
// folder itself, or the folder of a file; when that is gone or is another now, the
// nearest folder above it that is still the one the scan found, so that what stands
// in its place shows. The folder is open, found and checked as ChosenEntry finds
// entries, so that a reading never follows a link or another folder put in its place.
struct FolderToRead
{
    NodeIndex folder = NoNode; // NoNode: none (problem says why)
    std::shared_ptr<const Descriptor> open; // the folder, open
    // Why another folder than the one asked for is read, or why none is.
    QString problem;
};

FolderToRead FindFolderToRead(const CatalogTree &tree, NodeIndex node);
