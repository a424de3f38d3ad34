#pragma once

#include "core/SmsSendMode.h"

// The mode of the logged-in account set.
SmsSendMode CurrentSmsSendMode();
