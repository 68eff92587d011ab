#pragma once

// ResultAction is declared beside the result it carries.
#include "game/profile/ServerResult.h"
