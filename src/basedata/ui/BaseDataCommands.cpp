#include "BaseDataCommands.h"

#include "core/ui/MainMenuCommands.h"

void ConnectBaseDataCommands(MainMenuCommands &)
{
}
