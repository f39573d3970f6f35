#pragma once

#include "EntryCommand.h"

#include <vector>

class TFormMain;

// The window's commands on entries, in the order the menus show them: the one place
// that lists them. A command more is a row here and its action.
std::vector<EntryCommand> EntryCommandTable(TFormMain &window);
