#pragma once
// The slot calls of the advertisement service live with the slot manager.
#include "corvex/internal/core/SlotManager.h"
