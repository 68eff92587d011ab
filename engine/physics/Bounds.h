#pragma once

// Moved to engine/core; kept until every includer uses the new path.
#include "engine/core/Bounds.h"
