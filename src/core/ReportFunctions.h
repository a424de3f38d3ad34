#pragma once

// Registers the client's own report functions (AmtToCN, NumToCN, AmtToNum)
// with the process-wide report function registry, each with its declaration,
// category and description. Templates call them by name, in any case.
// Registering twice replaces the earlier entries.
void RegisterReportFunctions();
