#include "ImportCommands.h"

#include "core/ui/MainMenuCommands.h"

void ConnectImportCommands(MainMenuCommands &)
{
}
