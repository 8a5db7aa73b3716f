#include "pools/PoolTimeObject.h"

// The record is defined wholly in its header; this unit checks that the header stands on its own.
