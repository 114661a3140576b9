// The running game's toolbar.
#pragma once
#include "core/job.h"
#include "core/ref_ptr.h"

// A new toolbar, which the running game adds under the root job at order 40000.
ref_ptr<VeskJob> CreateAvgToolBar();
