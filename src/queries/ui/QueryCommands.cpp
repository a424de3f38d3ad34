#include "QueryCommands.h"

#include "core/ui/MainMenuCommands.h"

void ConnectQueryCommands(MainMenuCommands &)
{
}
